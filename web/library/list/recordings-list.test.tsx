import 'fake-indexeddb/auto';

import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setHostBridge, setSecretStore } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { BalanceProvider } from '../../shell/account/balance';
import { saveSession } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { currentToasts, dismissToast } from '../../shell/toast/toast-store';
import { RecordingsList } from './recordings-list';

vi.mock('../../shell/reporting/analytics', () => ({ analytics: { capture: () => undefined } }));

// The first render loads the list's modules and its database; on a busy machine that takes more than a second.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 20_000 });

const initial = useTranscriptStore.getState();
const store = () => useTranscriptStore.getState();
const NOW = new Date();
const today = (minutesAgo: number) => new Date(NOW.getTime() - minutesAgo * 60_000).toISOString();

let host: FakeHost;
let rows: Array<Record<string, unknown>>;
let listStatus: number;
// Paged answers of the list, by cursor (the first page under ''); when null, `rows` is the one page.
let pages: Map<string, { transcripts: Array<Record<string, unknown>>; next_cursor: string | null }> | null;
const requests: Array<{ method: string; url: string; body: unknown }> = [];

beforeEach(() => {
  useTranscriptStore.setState(initial, true);
  localStorage.clear();
  sessionStorage.clear();
  requests.length = 0;
  rows = [];
  listStatus = 200;
  pages = null;
  setSecretStore(createMemorySecretStore());
  host = createFakeHost({ answers: { get_recordings: { value: [] } } });
  setHostBridge(host);
  saveSession({ token: 't', userId: 'u', email: 'e@x', name: null, image: null, plan: 'kite' });
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const method = init.method ?? 'GET';
    requests.push({ method, url, body: init.body ? JSON.parse(String(init.body)) : null });
    const path = new URL(url).pathname;
    if (path === '/api/transcripts' && method === 'GET' && pages) {
      const page = pages.get(new URL(url).searchParams.get('cursor') ?? '');
      return page ? new Response(JSON.stringify(page)) : new Response('{}', { status: 404 });
    }
    if (path === '/api/transcripts' && method === 'GET') {
      return new Response(JSON.stringify(listStatus === 200 ? { transcripts: rows, next_cursor: null } : {}), { status: listStatus });
    }
    if (path.startsWith('/api/transcripts/')) return new Response(JSON.stringify({ transcript: rows.find((r) => path.endsWith(String(r['id']))) }));
    return new Response('{}');
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  act(() => dismissToast());
});

// The list as the signed-in frame holds it: under the balance that its paywalls and retries read.
const renderList = () =>
  render(
    <BalanceProvider>
      <RecordingsList />
    </BalanceProvider>,
  );
const openToast = () => currentToasts().find((t) => t.open);
const rowOf = (id: string) => document.querySelector(`[data-recording-id="${id}"]`) as HTMLElement;
const groupHeaders = () => [...document.querySelectorAll('[data-group] > button')].map((b) => b.textContent);

describe('the list body', () => {
  it.each<[string, number, number, string]>([
    ['says so when there is nothing yet', 200, 0, 'No recordings yet. Create your first transcript to get started.'],
    ['says so when the service cannot be reached', 404, 0, 'No server connection. Your recordings will appear when the connection is restored.'],
  ])('%s', async (_, status, queue, text) => {
    listStatus = status;
    store().setFileQueueCount(queue);
    renderList();
    expect(screen.getAllByTestId('recording-row-skeleton')).toHaveLength(3);
    await screen.findByText(text);
  });

  it('says the service could not be reached when the first load hangs past the watchdog', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      vi.stubGlobal('fetch', () => new Promise<Response>(() => undefined));
      renderList();
      expect(screen.getAllByTestId('recording-row-skeleton')).toHaveLength(3);
      await act(() => vi.advanceTimersByTimeAsync(15_000));
      await screen.findByText('No server connection. Your recordings will appear when the connection is restored.');
      expect(screen.queryByText(/No recordings yet/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows an empty Today with three placeholders while the upload view has files', async () => {
    store().setFileQueueCount(5);
    renderList();
    await waitFor(() => expect(groupHeaders()).toEqual(['Today(0)']));
    expect(screen.getAllByTestId('recording-row-skeleton')).toHaveLength(3);
    expect(screen.queryByText(/No recordings yet/)).toBeNull();
  });

  it('groups the rows with one badge each, and collapses a group by its header', async () => {
    rows = [
      { id: 'done', filename: 'Done.mp3', transcript_text: 'Hello', audio_url: 'https://s/d.mp3', created_at: today(5), duration: 0.5 },
      { id: 'failed', filename: 'Broken.mp3', status: 'failed', audio_url: 'https://s/b.mp3', created_at: today(10), duration: 0.1 },
      { id: 'mute', filename: 'Mute.mp3', transcript_text: '[Transcription failed]', audio_url: 'https://s/m.mp3', created_at: today(15), duration: 0.1 },
    ];
    renderList();
    await waitFor(() => expect(rowOf('done')).toBeTruthy());
    expect(groupHeaders()).toEqual(['Today(3)']);
    expect(['done', 'failed', 'mute'].map((id) => rowOf(id).querySelector('[data-badge]')?.getAttribute('data-badge'))).toEqual([
      'completed',
      'failed',
      'no-speech',
    ]);
    expect(within(rowOf('failed')).getByTitle('Retry upload')).toBeTruthy();
    expect(within(rowOf('mute')).queryByTitle('Retry upload')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Today/ }));
    expect(rowOf('done')).toBeNull();
  });
});

describe('the automatic fill behind hidden rows', () => {
  const DAY = 24 * 60;
  const translation = (id: string) => ({ id, filename: `${id}.mp3`, transcript_text: 'Hola', is_translation: true, parent_id: 'p', created_at: today(5) });
  // Audio past its seven days, and no text: nothing left to show.
  const expired = (id: string) => ({ id, filename: `${id}.mp3`, audio_url: `https://s/${id}.mp3`, created_at: today(8 * DAY) });
  const shown = (id: string) => ({ id, filename: `${id}.mp3`, transcript_text: 'Hi', audio_url: `https://s/${id}.mp3`, created_at: today(9 * DAY) });
  type Page = Array<Record<string, unknown>>;
  const listRequests = () => requests.filter((r) => r.method === 'GET' && new URL(r.url).pathname === '/api/transcripts');

  it.each<[string, Page[], string[], string | null]>([
    ['goes past a page of translations to the row behind it', [[translation('t1'), translation('t2')], [shown('s1')]], ['s1'], null],
    ['goes past pages of translations and expired audio', [[translation('t1')], [expired('x1'), expired('x2')], [expired('x3'), shown('s1')]], ['s1'], null],
    ['fills on behind the first row shown, page by page', [[translation('t1')], [shown('s1')], [shown('s2')]], ['s1', 's2'], null],
    ['says the list is empty only after the last page', [[translation('t1')], [expired('x1')], []], [], 'No recordings yet. Create your first transcript to get started.'],
  ])('%s', async (_, answers, listed, text) => {
    pages = new Map(answers.map((transcripts, i) => [i === 0 ? '' : `c${i}`, { transcripts, next_cursor: i + 1 < answers.length ? `c${i + 1}` : null }]));
    renderList();
    await waitFor(() => expect(listRequests()).toHaveLength(answers.length));
    await waitFor(() => expect([...document.querySelectorAll('[data-recording-id]')].map((row) => row.getAttribute('data-recording-id'))).toEqual(listed));
    if (text) await screen.findByText(text);
    else expect(screen.queryByText(/No recordings yet/)).toBeNull();
    expect(listRequests().map((r) => new URL(r.url).searchParams.get('cursor'))).toEqual(answers.map((_, i) => (i === 0 ? null : `c${i}`)));
  });

  it('shows placeholders, not the empty text, while the pages behind hidden rows load', async () => {
    let release: () => void = () => undefined;
    const second = new Promise<void>((resolve) => (release = resolve));
    pages = new Map([
      ['', { transcripts: [translation('t1')], next_cursor: 'c1' }],
      ['c1', { transcripts: [shown('s1')], next_cursor: null }],
    ]);
    const answer = globalThis.fetch;
    let askedForSecond = false;
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      if (new URL(url).searchParams.get('cursor') === 'c1') {
        askedForSecond = true;
        await second;
      }
      return answer(url, init);
    });
    renderList();
    await waitFor(() => expect(askedForSecond).toBe(true));
    expect(screen.queryByText(/No recordings yet/)).toBeNull();
    expect(screen.getAllByTestId('recording-row-skeleton').length).toBeGreaterThan(0);
    release();
    await waitFor(() => expect(rowOf('s1')).toBeTruthy());
  });
});

describe('selecting a row', () => {
  it.each<[string, boolean, string]>([
    ['takes a newer text of the service', false, 'Newer text'],
    ['keeps a text of the editor that the service has not stored', true, 'Hi'],
  ])('%s', async (_case, unsaved, shownText) => {
    rows = [{ id: 'a', filename: 'A.mp3', transcript_text: 'Hi', audio_url: 'https://s/a.mp3', created_at: today(5) }];
    renderList();
    await waitFor(() => expect(rowOf('a')).toBeTruthy());
    rows = [{ ...rows[0], transcript_text: 'Newer text' }];
    if (unsaved) sessionStorage.setItem('transcript_unsaved_a', '1');
    sessionStorage.setItem('transcript_updated_a', 'Hi');
    fireEvent.click(rowOf('a'));
    await waitFor(() => expect(requests.some((r) => r.url.endsWith('/api/transcripts/a'))).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(store().selectedTranscript?.transcript_text).toBe(shownText);
    expect(sessionStorage.getItem('transcript_updated_a')).toBe(unsaved ? 'Hi' : null);
  });

  it('opens a failed entry as failed, and only highlights a local recording', async () => {
    rows = [{ id: 'failed', filename: 'Broken.mp3', status: 'failed', audio_url: 'https://s/b.mp3', created_at: today(10) }];
    host.answer('get_recordings', {
      value: [{ id: 'mine.mp3', filename: 'mine.mp3', size: 8000, created_at: today(1), local_path: '/rec/mine.mp3' }],
    });
    localStorage.setItem('quellary_local_recordings', JSON.stringify({ 'mine.mp3': { status: 'saved_locally' } }));
    renderList();
    await waitFor(() => expect(rowOf('mine.mp3')).toBeTruthy());
    fireEvent.click(rowOf('failed'));
    expect(store().selectedTranscript).toMatchObject({ id: 'failed', status: 'failed', errorMessage: 'Transcription failed. Please retry.' });
    fireEvent.click(rowOf('mine.mp3'));
    expect(rowOf('mine.mp3').getAttribute('aria-selected')).toBe('true');
    expect(store().selectedTranscript?.id).toBe('failed');
    // The next change of the list gives the highlight back to the open transcript.
    act(() => store().updateTranscriptInList('failed', { duration: '0:01' }));
    expect(rowOf('failed').getAttribute('aria-selected')).toBe('true');
  });
});

describe('the row and header actions', () => {
  beforeEach(() => {
    rows = [
      { id: 'a', filename: 'Meeting.mp3', name_index: 2, transcript_text: 'Hi', audio_url: 'https://s/a.mp3', created_at: today(5) },
      { id: 'b', filename: 'Other.mp3', transcript_text: 'Yo', audio_url: 'https://s/b.mp3', created_at: today(6) },
    ];
  });

  it('renames once on Enter followed by the loss of focus', async () => {
    renderList();
    await waitFor(() => expect(rowOf('a')).toBeTruthy());
    fireEvent.click(within(rowOf('a')).getByTitle('Rename'));
    const field = within(rowOf('a')).getByLabelText('New name') as HTMLInputElement;
    expect(field.value).toBe('Meeting (2)');
    fireEvent.change(field, { target: { value: '  Call ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    await waitFor(() => expect(requests.filter((r) => r.method === 'PATCH')).toHaveLength(1));
    expect(requests.find((r) => r.method === 'PATCH')).toMatchObject({ url: expect.stringMatching(/\/api\/transcripts\?id=a$/), body: { filename: 'Call.mp3' } });
    expect(store().selectedTranscript).toBeNull();
  });

  it('renames nothing for an unchanged or an empty name', async () => {
    renderList();
    await waitFor(() => expect(rowOf('a')).toBeTruthy());
    for (const value of ['Meeting (2)', '   ']) {
      fireEvent.click(within(rowOf('a')).getByTitle('Rename'));
      const field = within(rowOf('a')).getByLabelText('New name');
      fireEvent.change(field, { target: { value } });
      fireEvent.keyDown(field, { key: 'Enter' });
      await new Promise((resolve) => setTimeout(resolve, 120));
    }
    expect(requests.filter((r) => r.method === 'PATCH')).toEqual([]);
  });

  it('deletes one row after its confirmation, without selecting it', async () => {
    renderList();
    await waitFor(() => expect(rowOf('b')).toBeTruthy());
    fireEvent.click(within(rowOf('b')).getByTitle('Delete'));
    const confirm = await screen.findByRole('dialog');
    expect(within(confirm).getByText('This will permanently delete "Other"')).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(rowOf('b')).toBeNull());
    expect(requests.some((r) => r.method === 'DELETE' && r.url.endsWith('/api/transcripts?id=b&type=both'))).toBe(true);
    expect(store().selectedTranscript).toBeNull();
  });

  it('confirms deleting all with the number of entries, and says so when there are none', async () => {
    renderList();
    await waitFor(() => expect(rowOf('a')).toBeTruthy());
    fireEvent.click(screen.getByTitle('Delete all recordings'));
    const confirm = await screen.findByRole('dialog');
    expect(within(confirm).getByText('This will permanently delete ALL 2 recordings (audio, transcripts, translations).')).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete All' }));
    await waitFor(() => expect(document.querySelectorAll('[data-recording-id]')).toHaveLength(0));
    expect(requests.some((r) => r.method === 'DELETE' && r.url.endsWith('/api/transcripts?type=all'))).toBe(true);
    await waitFor(() => expect((screen.getByTitle('Delete all recordings') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTitle('Delete all recordings'));
    expect(openToast()).toMatchObject({ title: 'No recordings', description: 'There are no recordings to delete' });
  });

  it('opens the recordings folder from the header', async () => {
    host.answer('open_recordings_folder', { value: null });
    renderList();
    fireEvent.click(screen.getByTitle('Open recordings folder'));
    await waitFor(() => expect(host.calls.some((c) => c.cmd === 'open_recordings_folder')).toBe(true));
  });
});
