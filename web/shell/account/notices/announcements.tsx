import { useEffect, useRef, useState } from 'react';

import { apiFetch } from '../../session';
import { useBalance } from '../balance';
import { AnnouncementModal, type Announcement } from './announcement-modal';
import { FreePlanNotice } from './free-plan-notice';

/** How long the announcement may take: the free-plan notice waits for it. */
export const ANNOUNCEMENTS_TIMEOUT_MS = 10_000;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Asks the service for its announcement on every new balance and shows it; the free-plan notice waits until
 * the announcement step has ended (none, a failed request, or the announcement closed).
 */
export function Announcements() {
  const { balance } = useBalance();
  const [announcement, setAnnouncement] = useState<Announcement | null>(null);
  const [open, setOpen] = useState(false);
  const [ready, setReady] = useState(false);
  const current = useRef<Announcement | null>(null);

  useEffect(() => {
    if (!balance) return;
    void (async () => {
      // A request that never answers would hold the free-plan notice back for good.
      const controller = new AbortController();
      const timer = setTimeout(
        () => controller.abort(new DOMException('The announcement did not come in time', 'TimeoutError')),
        ANNOUNCEMENTS_TIMEOUT_MS,
      );
      try {
        const response = await apiFetch('/api/announcements', { signal: controller.signal });
        if (!response.ok) {
          setReady(true);
          return;
        }
        const body: unknown = await response.json();
        if (!isRecord(body)) throw new Error('the answer is not a JSON object');
        const received = body['announcement'];
        if (isRecord(received)) {
          current.current = received as unknown as Announcement;
          setAnnouncement(current.current);
          setOpen(true);
        } else {
          setReady(true);
        }
      } catch (error) {
        console.error('[AnnouncementModal] Failed to fetch:', error);
        setReady(true);
      } finally {
        clearTimeout(timer);
      }
    })();
  }, [balance]);

  const close = () => {
    setOpen(false);
    setReady(true);
    const seen = current.current;
    if (!seen) return;
    apiFetch('/api/announcements/seen', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ announcement_id: seen.id }),
    }).catch((error: unknown) => {
      console.error('[AnnouncementModal] Failed to mark seen:', error);
    });
  };

  return (
    <>
      {announcement && <AnnouncementModal announcement={announcement} isOpen={open} onClose={close} />}
      <FreePlanNotice ready={ready} />
    </>
  );
}
