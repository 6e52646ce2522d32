// Links of the program's own scheme: the ones it was started with, and the ones that arrive while it runs.
import { invoke, listen, type UnlistenFn } from './host';

export const OPEN_URL_EVENT = 'deep-link://new-url';

/** The links the program was started with, or null when there were none. */
export function getCurrent(): Promise<string[] | null> {
  return invoke<string[] | null>('plugin:deep-link|get_current');
}

/** Calls the handler with the links of every opening of the scheme from now on. */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<string[]>(OPEN_URL_EVENT, (event) => handler(event.payload));
}
