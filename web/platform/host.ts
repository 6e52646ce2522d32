import type { HostBridge } from './bridge';

export type UnlistenFn = () => void;

/** A host event as listeners receive it. */
export interface HostEvent<T> {
  event: string;
  payload: T;
}

/** The error text with which every call rejects when the page runs without a host (a plain browser). */
export const NO_HOST = 'The Quellary host is not available';

let replacement: HostBridge | null = null;

/** Puts a bridge in place of the host's own (the fake host of the tests); null goes back to the host's. */
export function setHostBridge(bridge: HostBridge | null): void {
  replacement = bridge;
}

// Looked up on every call: the host injects its bridge before the page's scripts run, a test may swap it.
function bridge(): HostBridge | undefined {
  return replacement ?? window.__QUELLARY_IPC__;
}

/**
 * Calls a host command with its named arguments. The result's type is the caller's promise about the command;
 * a failure rejects with the host's error text.
 */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const host = bridge();
  if (!host) throw NO_HOST;
  return (await host.invoke(cmd, args ?? {})) as T;
}

/** Listens to a host event until the returned function is called. */
export async function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const host = bridge();
  if (!host) throw NO_HOST;
  return host.listen(event, (payload) => handler({ event, payload: payload as T }));
}
