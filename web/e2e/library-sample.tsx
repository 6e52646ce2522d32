// A page of the browser tests' own build only: the recordings list alone in a card as wide as the dashboard's,
// signed in as the fixture account of the plan in the query (?plan=kite), against the local service. It notes
// when each answer of the transcript list arrived, for the list benchmark.
import '../shell/theme.css';

import { createRoot } from 'react-dom/client';

import { RecordingsList } from '../library/list/recordings-list';
import { BalanceProvider } from '../shell/account/balance';
import { saveSession } from '../shell/session';
import { useTranscriptStore } from '../shell/store';
import { Toaster } from '../shell/toast';

declare global {
  interface Window {
    __LIBRARY_SAMPLE__?: { listReplies: number[]; store: typeof useTranscriptStore };
  }
}

const listReplies: number[] = [];
const pageFetch = window.fetch.bind(window);
window.fetch = async (input, init) => {
  const response = await pageFetch(input, init);
  const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
  if (new URL(url).pathname === '/api/transcripts' && (init?.method ?? 'GET') === 'GET') listReplies.push(performance.now());
  return response;
};
window.__LIBRARY_SAMPLE__ = { listReplies, store: useTranscriptStore };

const plan = new URLSearchParams(location.search).get('plan');
if (plan) {
  saveSession({ token: `local-token-${plan}`, userId: `user-${plan}`, email: `${plan}@quellary.test`, name: null, image: null, plan });
}

createRoot(document.getElementById('root') as HTMLElement).render(
  // Inline styles: the style sheet is made from the classes of the interface's own folders, not of this page.
  <div className="dark" style={{ display: 'flex', height: '100%', justifyContent: 'center', padding: 16, boxSizing: 'border-box' }}>
    <div
      className="bg-card text-foreground"
      style={{ containerType: 'inline-size', width: 460, height: '100%', borderRadius: 8, padding: 12, boxSizing: 'border-box', border: '1px solid hsl(var(--border))' }}
    >
      <BalanceProvider>
        <RecordingsList />
      </BalanceProvider>
    </div>
    <Toaster />
  </div>,
);
