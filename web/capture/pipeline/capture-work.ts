// The shared transcript store has one `isTranscribing` flag and one `fileQueueCount` for the whole interface,
// while the microphone, the system-audio and the file views each run work of their own at the same time. Each
// view writes only its own share here; the store gets the sum, so one view's end never clears another's running
// work (which would let a session expiry sign the user out in the middle of that other upload).
import { create } from 'zustand';

import { useTranscriptStore } from '../../shell/store';

export type CaptureSource = 'mic' | 'live' | 'upload';

export interface CaptureShare {
  /** The view is processing a recording or a file batch. */
  active: boolean;
  /** Recordings or files of the view that have not finished yet. */
  pending: number;
}

export interface CaptureShareChange {
  active?: boolean;
  /** A count, or a function of the view's own current count. Never below 0. */
  pending?: number | ((current: number) => number);
}

type Shares = Record<CaptureSource, CaptureShare>;

const IDLE: CaptureShare = { active: false, pending: 0 };
const idleShares = (): Shares => ({ mic: { ...IDLE }, live: { ...IDLE }, upload: { ...IDLE } });

/** The shares by view, for a view that must read its own part (the file view's stop button). */
export const useCaptureWork = create<Shares>()(() => idleShares());

function publish(shares: Shares): void {
  const all = Object.values(shares);
  const store = useTranscriptStore.getState();
  store.setIsTranscribing(all.some((share) => share.active));
  store.setFileQueueCount(all.reduce((sum, share) => sum + share.pending, 0));
}

/** Changes one view's share and writes the sum of all shares to the transcript store. */
export function setCaptureWork(source: CaptureSource, change: CaptureShareChange): void {
  const shares = useCaptureWork.getState();
  const current = shares[source];
  const pending =
    change.pending === undefined
      ? current.pending
      : typeof change.pending === 'function'
        ? change.pending(current.pending)
        : change.pending;
  const next: Shares = {
    ...shares,
    [source]: {
      active: change.active ?? current.active,
      pending: Number.isFinite(pending) ? Math.max(0, pending) : 0,
    },
  };
  useCaptureWork.setState(next, true);
  publish(next);
}

export function captureWorkOf(source: CaptureSource): CaptureShare {
  return useCaptureWork.getState()[source];
}

/** Every view idle again; for tests. */
export function resetCaptureWork(): void {
  const shares = idleShares();
  useCaptureWork.setState(shares, true);
  publish(shares);
}
