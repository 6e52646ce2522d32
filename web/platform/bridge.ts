// The bridge that the native host injects into every page it shows before the page's scripts run. A plain
// browser has none; tests put a fake in its place.

/** Raw bytes sent beside a call's arguments (a file's contents), so that they never become arrays of numbers. */
export type HostBody = ArrayBuffer | Uint8Array;

export interface HostCallOptions {
  body?: HostBody;
}

export interface HostBridge {
  /**
   * Calls a host command. Resolves with its JSON result, or with an ArrayBuffer when the host answers with raw
   * bytes; rejects with the error text (a string, not an Error).
   */
  invoke(cmd: string, args?: Record<string, unknown>, options?: HostCallOptions): Promise<unknown>;
  /** Subscribes to a host event; the returned function unsubscribes. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Where the program's own pages load local files from (a loopback address ending in "/"); absent elsewhere. */
  readonly localFileBase?: string;
}

declare global {
  interface Window {
    readonly __QUELLARY_IPC__?: HostBridge;
  }
}
