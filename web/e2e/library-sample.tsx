// A page of the browser tests' own build only: the recordings list alone in a card as wide as the dashboard's (or
// as wide as `?card=` says), signed in as the fixture account of the plan in the query (?plan=kite), against the
// local service. It notes when each answer of the transcript list arrived, for the list benchmark.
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

const query = new URLSearchParams(location.search);
const plan = query.get('plan');
// The card's width: the dashboard's capture card is 461 px wide in a 1280 x 800 window.
const cardWidth = Number(query.get('card') ?? 461);
if (plan) {
  saveSession({ token: `local-token-${plan}`, userId: `user-${plan}`, email: `${plan}@quellary.test`, name: null, image: null, plan });
}

createRoot(document.getElementById('root') as HTMLElement).render(
  // Inline styles: the style sheet is made from the classes of the interface's own folders, not of this page.
  <div className="dark" style={{ display: 'flex', height: '100%', justifyContent: 'center', padding: 16, boxSizing: 'border-box' }}>
    {/* Like the dashboard's card: the size container is the card, its body lies inside with its padding. */}
    <div
      data-card=""
      className="bg-card text-foreground"
      style={{ containerType: 'inline-size', width: cardWidth, height: '100%', borderRadius: 8, boxSizing: 'border-box' }}
    >
      <div style={{ height: '100%', padding: 24, boxSizing: 'border-box' }}>
        <BalanceProvider>
          <RecordingsList />
        </BalanceProvider>
      </div>
    </div>
    <Toaster />
  </div>,
);
