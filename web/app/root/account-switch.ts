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
