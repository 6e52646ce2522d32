import { clearSession } from '../../session';
import { reloadPage } from './reload-page';

/**
 * Ends the session on this machine: the stored user and the token go (the token from the host's secret store),
 * and the reloaded page starts at the sign-in screen. Nothing else is touched, neither the once-only keys nor
 * the preferences, and nothing is sent to the service. A recording the host is still making is the capture
 * views' to pick up when they mount again.
 */
export function signOut(): void {
  clearSession();
  reloadPage();
}
