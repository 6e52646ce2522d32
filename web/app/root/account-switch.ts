import { isSessionHeld } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';

/**
 * Forgets what the store holds of one user's library (the selection, the list and its paging, the running
 * translations) before another user's signed-in screen mounts. Preferences and running work stay.
 */
export function forgetPreviousUser(): void {
  useTranscriptStore.setState({
    selectedTranscript: null,
    recordings: [],
    isLoading: true,
    isLoadingMore: false,
    hasMore: false,
    nextCursor: null,
    translatingIds: new Set<string>(),
  });
}

/** What runs under the current session: an upload or a transcription, a translation, a retry, an AI job. */
export interface SessionWork {
  fileQueueCount: number;
  isTranscribing: boolean;
  translations: number;
  held: boolean;
}

export function sessionWorkNow(): SessionWork {
  const { fileQueueCount, isTranscribing, translatingIds } = useTranscriptStore.getState();
  return { fileQueueCount, isTranscribing, translations: translatingIds.size, held: isSessionHeld() };
}

export function isWorkRunning(work: SessionWork): boolean {
  return work.fileQueueCount > 0 || work.isTranscribing || work.translations > 0 || work.held;
}

/**
 * When a signed-in user takes the window: at once, unless another account's work is still running, which goes
 * on under the session it started with and is waited for. `current` is the user whose library and work the
 * window holds.
 */
export function signInStep(current: string | null, incoming: string, workRunning: boolean): 'now' | 'after-work' {
  return current !== null && current !== incoming && workRunning ? 'after-work' : 'now';
}
