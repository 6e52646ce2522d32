import { invoke } from '../../platform';
import { SERVICE_ORIGIN } from '../config';

/** True for the links the interface hands to the browser: a path of the service, or an http(s) address. */
export function isOpenableLink(link: string): boolean {
  return link.startsWith('/') || link.startsWith('https://') || link.startsWith('http://');
}

/**
 * Hands an address to the system browser without waiting. The host refuses what it will not open (another
 * scheme, a forbidden character such as "&"); the refusal is logged here so that it never goes unhandled, and
 * the user sees nothing of it.
 */
export function openInBrowser(url: string): void {
  invoke('open_in_browser', { url }).catch((reason: unknown) => {
    console.error('The browser could not be opened:', reason);
  });
}

/** Opens a page of the service (a path beginning with "/") or an address in the system browser. */
export function openExternalLink(link: string): void {
  openInBrowser(link.startsWith('/') ? SERVICE_ORIGIN + link : link);
}
