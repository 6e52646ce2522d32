import { opener } from '../../platform';
import { isOpenableShareUrl } from './share-targets';

/**
 * Hands an address built by the share dialog to the system's handler (the browser, the mail program). The user
 * learns nothing of a failure: the page that should open is simply not there, and the log tells why.
 */
export async function openShareUrl(address: string): Promise<void> {
  if (!isOpenableShareUrl(address)) {
    console.error('[share] refused to open an address that is neither https: nor mailto:', address);
    return;
  }
  try {
    await opener.openUrl(address);
  } catch (error) {
    console.error('[share] the address could not be opened:', error);
  }
}
