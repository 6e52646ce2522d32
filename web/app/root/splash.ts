import { invoke } from '../../platform';
import { errorText } from '../../shell/errors';

/** How long the mounted interface waits before the host hides the splash and shows the main window. */
export const SPLASH_HAND_OVER_DELAY_MS = 800;

/**
 * Asks the host, once the interface has had time to draw, to close the splash and show the main window; the
 * host keeps that window hidden until then. The host's watchdog shows it anyway if this never comes.
 */
export function scheduleSplashHandOver(): () => void {
  const timer = setTimeout(() => {
    invoke('close_splashscreen').catch((reason: unknown) => {
      console.warn('[shell] close_splashscreen failed:', errorText(reason));
    });
  }, SPLASH_HAND_OVER_DELAY_MS);
  return () => clearTimeout(timer);
}
