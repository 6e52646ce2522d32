import { apiFetch, loadSession, saveSession } from './session';
import { useTranscriptStore, type SelectedTranscript } from './store';
import { toast } from './toast/toast-store';

// Only builds made with VITE_QUELLARY_TEST_HOOKS=1 (the browser tests' own build) expose these to the page's
// window; in every other build the whole module is dead code.
const hooks = {
  toast,
  apiFetch,
  saveSession,
  hasSession: () => loadSession() !== null,
  /** Opens a transcript in the editor, the player and the AI panel, as a click on its list entry does. */
  selectTranscript: (transcript: SelectedTranscript | null) => useTranscriptStore.getState().setSelectedTranscript(transcript),
};

export type TestHooks = typeof hooks;

declare global {
  interface Window {
    __QUELLARY_TEST__?: TestHooks;
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_QUELLARY_TEST_HOOKS === '1') window.__QUELLARY_TEST__ = hooks;
}
