// Events the page sends through the host; listening is the host bridge's own.
import { definedArgs } from './args';
import { invoke } from './host';

export { listen } from './host';
export type { HostEvent, UnlistenFn } from './host';

/** Sends the event to every window, this one included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', definedArgs({ event, payload }));
}

/** Sends the event to the window with that label only. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', definedArgs({ target, event, payload }));
}
