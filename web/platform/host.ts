import type { HostBody, HostBridge } from './bridge';

export type UnlistenFn = () => void;

/** A host event as listeners receive it. */
export interface HostEvent<T> {
  event: string;
  payload: T;
}

export interface InvokeOptions {
  /** Raw bytes that travel beside the arguments (a file to write). */
  body?: HostBody;
}

/** The error text with which every call rejects when the page runs without a host (a plain browser). */
export const NO_HOST = 'The Quellary host is not available';

let replacement: HostBridge | null = null;

/** Puts a bridge in place of the host's own (the fake host of the tests); null goes back to the host's. */
export function setHostBridge(bridge: HostBridge | null): void {
  replacement = bridge;
}

// Looked up on every call: the host injects its bridge before the page's scripts run, a test may swap it.
export function bridge(): HostBridge | undefined {
  return replacement ?? window.__QUELLARY_IPC__;
}

/**
 * The text of a failure. The host rejects with plain strings; anything else (a bridge that threw, a fake that
 * rejected with an Error) is turned into its text here, once, so that every caller sees a string.
 */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'object' && reason !== null) {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
    try {
      return JSON.stringify(reason);
    } catch {
      return String(reason);
    }
  }
  return String(reason);
}

/**
 * Calls a host command with its named arguments (and, when given, raw bytes beside them). The result's type is
 * the caller's promise about the command; a failure rejects with the host's error text.
 */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  options: InvokeOptions = {},
): Promise<T> {
  const host = bridge();
  if (!host) throw NO_HOST;
  try {
    const pending =
      options.body === undefined ? host.invoke(cmd, args) : host.invoke(cmd, args, { body: options.body });
    return (await pending) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}

/** Listens to a host event until the returned function is called. */
export async function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const host = bridge();
  if (!host) throw NO_HOST;
  try {
    return host.listen(event, (payload) => handler({ event, payload: payload as T }));
  } catch (reason) {
    throw failureText(reason);
  }
}
