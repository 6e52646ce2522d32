// The bridge that the native host injects into every page it shows before the page's scripts run. A plain
// browser has none; tests put a fake in its place.
export interface HostBridge {
  /** Calls a host command. Resolves with its result; rejects with the error text (a string, not an Error). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a host event; the returned function unsubscribes. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    readonly __QUELLARY_IPC__?: HostBridge;
  }
}
