import { useEffect, useRef } from 'react';

import { listen } from '../../platform';
import { listenWhileMounted } from '../../shell/listen-while-mounted';

export const CALLBACK_EVENT = 'desktop-auth-callback';
export const SECOND_INSTANCE_EVENT = 'single-instance-deep-link';

export interface HandOffHandlers {
  /** The query of a request to the host's sign-in callback server. */
  onCallback: (query: string) => void;
  /** Links that reached the program: opened while it runs, or given to a second start. */
  onLinks: (links: string[]) => void;
}

/**
 * Listens, for the life of the component, to the three roads by which a sign-in comes back: the callback
 * server's event, the link scheme's open-URL event (its interface loaded on demand) and a second start's link.
 * The handlers are read at each event, so the registrations happen once.
 */
export function useHandOffRoads(handlers: HandOffHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    const stops = [
      listenWhileMounted(() => listen<string>(CALLBACK_EVENT, (event) => latest.current.onCallback(String(event.payload ?? ''))), {
        onRegistered: () => console.log('[auth] HTTP callback listener registered'),
        onFailed: (reason) => console.warn('[auth] event listener setup failed:', reason),
      }),
      listenWhileMounted(async () => {
        const deepLink = await import('../../platform/deep-link');
        return deepLink.onOpenUrl((links) => latest.current.onLinks(Array.isArray(links) ? links.map(String) : []));
      }),
      listenWhileMounted(() =>
        listen<string>(SECOND_INSTANCE_EVENT, (event) => latest.current.onLinks([String(event.payload ?? '')])),
      ),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, []);
}
