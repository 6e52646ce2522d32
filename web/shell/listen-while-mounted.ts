import type { UnlistenFn } from '../platform';

/**
 * Registers a host listener for the life of an effect. The host confirms a registration later; if the effect
 * has been cleaned up by then (a remount, React's strict-mode double mount), the listener is removed at once, so
 * that no handler is ever registered twice. Returns the clean-up.
 */
export function listenWhileMounted(
  register: () => Promise<UnlistenFn>,
  { onRegistered, onFailed }: { onRegistered?: () => void; onFailed?: (reason: unknown) => void } = {},
): () => void {
  let cleanedUp = false;
  let unlisten: UnlistenFn | null = null;
  let registering: Promise<UnlistenFn>;
  try {
    registering = register();
  } catch (reason) {
    registering = Promise.reject(reason);
  }
  registering.then(
    (stop) => {
      if (cleanedUp) {
        stop();
        return;
      }
      unlisten = stop;
      onRegistered?.();
    },
    (reason: unknown) => {
      if (!cleanedUp) onFailed?.(reason);
    },
  );
  return () => {
    cleanedUp = true;
    unlisten?.();
    unlisten = null;
  };
}
