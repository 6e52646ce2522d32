// When the recordings list loads: the first load once the sign-in state is known (or after 3 s of waiting for it),
// a silent refresh every 30 s, on return to the window, on reconnection and when a capture job ends, the next
// page on scrolling near the end, and page after page until the list holds 25 entries.
import { useEffect, useRef, type RefObject } from 'react';

import type { AuthStatus } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import type { TranscriptLoader } from './loader';

export const AUTH_WAIT_MS = 3_000;
export const REFRESH_INTERVAL_MS = 30_000;
export const LOAD_MORE_AT = 0.8;
export const AUTO_FILL_ENTRIES = 25;

/** Too small a window to open a transcript by itself at start. */
export function isNarrowWindow(width = window.innerWidth, height = window.innerHeight): boolean {
  return width < 768 || (width < 900 && height < 500);
}

export interface ListRefreshOptions {
  loader: TranscriptLoader;
  authStatus: AuthStatus;
  scrollRef: RefObject<HTMLElement | null>;
  loadError: boolean;
  /** Runs once the sign-in state has settled, each time it does; the cache purge. */
  onSettled(): void;
}

export function useListRefresh({ loader, authStatus, scrollRef, loadError, onSettled }: ListRefreshOptions): void {
  const recordingsCount = useTranscriptStore((state) => state.recordings.length);
  const isLoading = useTranscriptStore((state) => state.isLoading);
  const isLoadingMore = useTranscriptStore((state) => state.isLoadingMore);
  const hasMore = useTranscriptStore((state) => state.hasMore);
  const nextCursor = useTranscriptStore((state) => state.nextCursor);
  const reconnectAt = useTranscriptStore((state) => state.reconnectAt);
  const isTranscribing = useTranscriptStore((state) => state.isTranscribing);
  const settled = useRef(onSettled);
  settled.current = onSettled;

  useEffect(() => {
    if (authStatus === 'loading') {
      const timer = setTimeout(() => void loader.loadTranscripts({ reset: true }), AUTH_WAIT_MS);
      return () => clearTimeout(timer);
    }
    void loader.loadTranscripts({ reset: true, skipAutoSelect: isNarrowWindow() });
    settled.current();
    const onVisibility = () => {
      if (document.visibilityState === 'visible') void loader.loadTranscripts({ reset: true, silent: true });
    };
    document.addEventListener('visibilitychange', onVisibility);
    const interval = setInterval(() => void loader.loadTranscripts({ reset: true, silent: true, skipAutoSelect: true }), REFRESH_INTERVAL_MS);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      clearInterval(interval);
    };
  }, [authStatus, loader]);

  useEffect(() => {
    if (reconnectAt !== 0) void loader.loadTranscripts({ reset: true, silent: true });
  }, [reconnectAt, loader]);

  const wasTranscribing = useRef(isTranscribing);
  useEffect(() => {
    if (wasTranscribing.current && !isTranscribing) void loader.loadTranscripts({ reset: true, silent: true });
    wasTranscribing.current = isTranscribing;
  }, [isTranscribing, loader]);

  useEffect(() => {
    const container = scrollRef.current;
    if (!container) return;
    const onScroll = () => {
      if (isLoadingMore || !hasMore) return;
      if ((container.scrollTop + container.clientHeight) / container.scrollHeight > LOAD_MORE_AT) void loader.loadTranscripts();
    };
    container.addEventListener('scroll', onScroll);
    return () => container.removeEventListener('scroll', onScroll);
  }, [isLoadingMore, hasMore, nextCursor, loader, scrollRef, isLoading]);

  useEffect(() => {
    if (isLoading || isLoadingMore || loadError || !hasMore) return;
    // An empty list fills too: a page whose rows are all hidden (translations, expired audio) is followed by the
    // next, until a row shows or no page is left.
    if (recordingsCount < AUTO_FILL_ENTRIES) void loader.loadTranscripts();
  }, [recordingsCount, isLoading, isLoadingMore, hasMore, loadError, loader]);
}
