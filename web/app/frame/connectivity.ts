import { useEffect } from 'react';

import { SERVICE_ORIGIN } from '../../shell/config';
import { useTranscriptStore } from '../../shell/store';

/** An "offline" event raises the notice only if the connection stays away this long. */
export const OFFLINE_DEBOUNCE_MS = 2_000;
/** A failed probe is confirmed by a second one this much later. */
export const CONFIRM_PROBE_DELAY_MS = 3_000;
export const PROBE_INTERVAL_MS = 30_000;

/** True when the service answered at all, whatever the status; false only when the request itself failed. */
export async function probeService(): Promise<boolean> {
  try {
    await fetch(`${SERVICE_ORIGIN}/api/health`);
    return true;
  } catch {
    return false;
  }
}

function goneOnline(): void {
  const store = useTranscriptStore.getState();
  store.setIsOffline(false);
  store.setReconnectAt(Date.now());
}

/**
 * Decides the shared offline flag from the web view's connectivity events and from probes of the service, and
 * stamps the moment the connection came back. One failed probe never raises the notice: a second one 3 s later
 * must fail too. A probe cycle starts afresh whenever the flag changes, whoever changed it.
 */
export function useConnectivityWatch(): void {
  const isOffline = useTranscriptStore((state) => state.isOffline);

  useEffect(() => {
    let pending: ReturnType<typeof setTimeout> | null = null;
    const onOffline = () => {
      if (pending !== null) return;
      pending = setTimeout(() => {
        pending = null;
        useTranscriptStore.getState().setIsOffline(true);
      }, OFFLINE_DEBOUNCE_MS);
    };
    const onOnline = () => {
      if (pending !== null) clearTimeout(pending);
      pending = null;
      if (useTranscriptStore.getState().isOffline) goneOnline();
    };
    window.addEventListener('offline', onOffline);
    window.addEventListener('online', onOnline);
    return () => {
      window.removeEventListener('offline', onOffline);
      window.removeEventListener('online', onOnline);
      if (pending !== null) clearTimeout(pending);
    };
  }, []);

  useEffect(() => {
    const wasOffline = isOffline;
    let current = true;
    const waits = new Set<ReturnType<typeof setTimeout>>();
    const wait = (ms: number) =>
      new Promise<void>((resolve) => {
        const timer = setTimeout(() => {
          waits.delete(timer);
          resolve();
        }, ms);
        waits.add(timer);
      });

    const check = async () => {
      if (await probeService()) {
        if (wasOffline && current) goneOnline();
        return;
      }
      if (wasOffline) return;
      await wait(CONFIRM_PROBE_DELAY_MS);
      if (!current) return;
      if (await probeService()) return;
      if (current) useTranscriptStore.getState().setIsOffline(true);
    };

    void check();
    const cycle = setInterval(() => void check(), PROBE_INTERVAL_MS);
    return () => {
      current = false;
      clearInterval(cycle);
      for (const timer of waits) clearTimeout(timer);
    };
  }, [isOffline]);
}
