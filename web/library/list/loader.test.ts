import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import type { LocalRecordingStatus, Recording } from './entries';
import { createTranscriptLoader, type LoaderDeps } from './loader';
import { withRetry } from '../../capture/upload';

const store = () => useTranscriptStore.getState();
const initial = useTranscriptStore.getState();
const NOW = Date.parse('2025-03-15T12:00:00Z');
const at = (secondsAgo: number) => new Date(NOW - secondsAgo * 1000).toISOString();

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
const row = (id: string, secondsAgo: number, extra: Record<string, unknown> = {}) => ({
  id,
  filename: `${id}.mp3`,
  transcript_text: `text of ${id}`,
  audio_url: `https://storage.test/${id}.mp3`,
  created_at: at(secondsAgo),
  ...extra,
});

interface Harness {
  deps: LoaderDeps;
  fetch: ReturnType<typeof vi.fn>;
  toast: ReturnType<typeof vi.fn>;
  view: { loadError: boolean; inFlight: number; highlighted: string | undefined };
  files: Recording[];
  statuses: Record<string, LocalRecordingStatus>;
  cached: Map<string, { metadata?: Record<string, unknown>; blob?: boolean }>;
  signedIn: boolean;
}

function harness(answer: (path: string) => Promise<Response> | Response): Harness {
  const h = {
    view: { loadError: false, inFlight: 0, highlighted: undefined as string | undefined },
    files: [] as Recording[],
    statuses: {} as Record<string, LocalRecordingStatus>,
    cached: new Map<string, { metadata?: Record<string, unknown>; blob?: boolean }>(),
    signedIn: true,
  } as Harness;
  h.fetch = vi.fn(async (path: string) => answer(path));
  h.toast = vi.fn();
  h.deps = {
    apiFetch: h.fetch as unknown as LoaderDeps['apiFetch'],
    withRetry,
    getRecordings: vi.fn(async () => h.files),
    localMap: { get: (name) => h.statuses[name] ?? null, remove: (name) => delete h.statuses[name] },
    cache: {
      listAudioBlobIds: async () => [...h.cached.keys()],
      getAudioBlobRecord: async (id) => {
        const record = h.cached.get(id);
        return record ? { transcriptId: id, metadata: record.metadata ?? null } : null;
      },
      hasAudioBlob: async (id) => h.cached.get(id)?.blob ?? false,
    },
    toast: h.toast as unknown as LoaderDeps['toast'],
    signedIn: () => h.signedIn,
    now: () => Date.now(),
    view: {
      setLoadError: (failed) => (h.view.loadError = failed),
      setInFlightCount: (count) => (h.view.inFlight = count),
      highlight: (entry: RecordingListEntry) => (h.view.highlighted = entry.id),
    },
  };
  return h;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  sessionStorage.clear();
  useTranscriptStore.setState(initial, true);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

const ids = () => store().recordings.map((entry) => entry.id);

describe('paging', () => {
  it('loads the first page, then the page behind its cursor, encoded', async () => {
    const h = harness((path) =>
      path.includes('cursor=')
        ? json({ transcripts: [row('c', 300)], next_cursor: null })
        : json({ transcripts: [row('a', 100), row('b', 200)], next_cursor: 'page 2/&x' }),
    );
    const loader = createTranscriptLoader(h.deps);
    await loader.loadTranscripts({ reset: true });
    expect(ids()).toEqual(['a', 'b']);
    expect(store()).toMatchObject({ hasMore: true, nextCursor: 'page 2/&x', isLoading: false });
    await loader.loadTranscripts();
    expect(h.fetch.mock.calls.map(([path]) => path)).toEqual(['/api/transcripts?limit=50', '/api/transcripts?limit=50&cursor=page+2%2F%26x']);
    expect(ids()).toEqual(['a', 'b', 'c']);
    expect(store()).toMatchObject({ hasMore: false, nextCursor: null, isLoadingMore: false });
  });

  it('takes a reply without transcripts as the last page and changes nothing else', async () => {
    store().setRecordings([{ id: 'kept', created_at: at(5) }]);
    const h = harness(() => json({ note: 'nothing' }));
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true });
    expect(ids()).toEqual(['kept']);
    expect(store()).toMatchObject({ hasMore: false, nextCursor: null, isLoading: false });
  });

  it('drops a load asked for while another runs', async () => {
    let release: (r: Response) => void = () => undefined;
    const h = harness(() => new Promise<Response>((resolve) => (release = resolve)));
    const loader = createTranscriptLoader(h.deps);
    const first = loader.loadTranscripts({ reset: true });
    await loader.loadTranscripts({ reset: true, silent: true });
    expect(h.fetch).toHaveBeenCalledTimes(1);
    release(json({ transcripts: [row('a', 10)], next_cursor: null }));
    await first;
    expect(ids()).toEqual(['a']);
  });

  it('frees a load that hangs after 15 s, and the late answer neither rewrites the newer paging nor frees its guard', async () => {
    const answers: Array<(r: Response) => void> = [];
    const h = harness(() => new Promise<Response>((resolve) => answers.push(resolve)));
    const loader = createTranscriptLoader(h.deps);
    const stuck = loader.loadTranscripts({ reset: true });
    await vi.advanceTimersByTimeAsync(14_999);
    expect(store().isLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(store().isLoading).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('⚠️ loadTranscripts stuck >15 s — force-resetting');

    const newer = loader.loadTranscripts({ reset: true });
    expect(h.fetch).toHaveBeenCalledTimes(2);
    answers[0]!(json({ transcripts: [row('late', 10)], next_cursor: 'stale' }));
    await stuck;
    expect(ids()).toEqual(['late']);
    expect(store()).toMatchObject({ nextCursor: null, hasMore: true, isLoading: true });
    expect(loader.isLoading()).toBe(true);

    answers[1]!(json({ transcripts: [row('late', 10), row('b', 20)], next_cursor: 'fresh' }));
    await newer;
    expect(store()).toMatchObject({ nextCursor: 'fresh', hasMore: true, isLoading: false });
    expect(ids()).toEqual(['late', 'b']);
  });
});

describe('failures', () => {
  it.each<[string, () => Response | Promise<Response>, boolean, Record<string, unknown>]>([
    ['a refusal is not retried and shows the toast', () => json({}, 404), false, { calls: 1, loadError: true, toast: true, offline: false }],
    ['a silent refusal shows no toast', () => json({}, 404), true, { calls: 1, loadError: true, toast: false, offline: false }],
    ['a 401 is a sign-out, not a load error', () => json({}, 401), false, { calls: 1, loadError: false, toast: false, offline: false }],
    ['a 503 is tried four times', () => json({}, 503), false, { calls: 4, loadError: true, toast: true, offline: false }],
    ['a silent 503 is tried three times', () => json({}, 503), true, { calls: 3, loadError: true, toast: false, offline: false }],
    ['a network failure is retried and means offline', () => Promise.reject(new TypeError('Failed to fetch')), false, { calls: 4, loadError: true, toast: true, offline: true }],
    ['a body that is not JSON is a request failure, not offline', () => new Response('<html>', { status: 200 }), false, { calls: 1, loadError: true, toast: true, offline: false }],
  ])('%s', async (_, answer, silent, expected) => {
    store().setRecordings([{ id: 'kept', created_at: at(5) }]);
    const h = harness(answer);
    const load = createTranscriptLoader(h.deps).loadTranscripts({ reset: true, silent });
    await vi.runAllTimersAsync();
    await load;
    expect({ calls: h.fetch.mock.calls.length, loadError: h.view.loadError, toast: h.toast.mock.calls.length > 0, offline: store().isOffline }).toEqual(expected);
    if (expected['toast']) {
      expect(h.toast).toHaveBeenCalledWith({ title: 'No server connection', description: 'The app keeps trying to restore it', variant: 'destructive' });
    }
    expect(ids()).toEqual(['kept']);
    expect(store()).toMatchObject({ hasMore: false, isLoading: false });
  });

  it('waits 1.5 s, 3 s and 6 s between the attempts of a normal load and gives up with the status', async () => {
    const h = harness(() => json({}, 503));
    const load = createTranscriptLoader(h.deps).loadTranscripts({ reset: true });
    for (const [wait, calls] of [[0, 1], [1_500, 2], [3_000, 3], [6_000, 4]] as const) {
      await vi.advanceTimersByTimeAsync(wait);
      expect(h.fetch).toHaveBeenCalledTimes(calls);
    }
    await load;
    expect(console.error).toHaveBeenCalledWith('Failed to load transcripts:', expect.objectContaining({ message: 'Server returned 503', status: 503 }));
  });

  it('without a signed-in user sends nothing and lists the local recordings of an empty list', async () => {
    const h = harness(() => json({ transcripts: [] }));
    h.signedIn = false;
    h.files = ['saved', 'failed', 'done', 'unknown'].map((name) => ({
      id: `${name}.mp3`,
      filename: `${name}.mp3`,
      size: 8000,
      created_at: at(60),
      local_path: `/rec/${name}.mp3`,
    }));
    h.statuses = { 'saved.mp3': { status: 'saved_locally', originalFilename: 'Talk.mp3' }, 'failed.mp3': { status: 'upload_failed' }, 'done.mp3': { status: 'uploaded' } };
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true });
    expect(h.fetch).not.toHaveBeenCalled();
    expect(store().recordings.map((entry) => [entry.name, entry.errorMessage])).toEqual([
      ['saved.mp3', 'Saved locally'],
      ['failed.mp3', 'Upload failed'],
    ]);
    expect({ loadError: h.view.loadError, toast: h.toast.mock.calls.length }).toEqual({ loadError: false, toast: 0 });
  });

  it('leaves a list that is not empty when the service cannot be reached', async () => {
    store().setRecordings([{ id: 'server', created_at: at(5) }]);
    const h = harness(() => Promise.reject(new TypeError('NetworkError when attempting to fetch resource.')));
    h.files = [{ id: 's.mp3', filename: 's.mp3', size: 1, created_at: at(1), local_path: '/rec/s.mp3' }];
    h.statuses = { 's.mp3': { status: 'saved_locally' } };
    const load = createTranscriptLoader(h.deps).loadTranscripts({ reset: true, silent: true });
    await vi.runAllTimersAsync();
    await load;
    expect(ids()).toEqual(['server']);
    expect(store().isOffline).toBe(true);
  });
});

describe('what exists only on this machine', () => {
  function local(h: Harness): void {
    h.files = [
      { id: 'a.mp3', filename: 'a.mp3', size: 8000, created_at: at(100), local_path: '/rec/a.mp3' },
      { id: 'mine.mp3', filename: 'mine.mp3', size: 8000, created_at: at(50), local_path: '/rec/mine.mp3' },
    ];
    h.statuses = { 'mine.mp3': { status: 'saved_locally' } };
    h.cached.set('cache-key', { metadata: { filename: 'Old.webm', duration: 0.1, recordedAt: at(400) }, blob: true });
    h.cached.set('no-meta', { blob: true });
    h.cached.set('b', { metadata: { filename: 'b.webm' }, blob: true });
  }
  const page = () => json({ transcripts: [row('a', 100), row('b', 200, { status: 'failed', transcript_text: null })], next_cursor: null });

  it('joins cached audio, folder files and retry flags into a full first load', async () => {
    const h = harness(page);
    local(h);
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true });
    await vi.runAllTimersAsync();
    expect(store().recordings.map((entry) => [entry.id, entry.localFilePath, entry.canRetry, entry.isVirtual])).toEqual([
      ['mine.mp3', '/rec/mine.mp3', true, true],
      ['a', '/rec/a.mp3', undefined, undefined],
      ['b', undefined, true, undefined],
      ['cache-key', undefined, true, true],
    ]);
    expect(console.warn).toHaveBeenCalledWith(expect.any(String), 'no-meta');
  });

  it('leaves them out of a silent load', async () => {
    const h = harness(page);
    local(h);
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true, silent: true });
    expect(ids()).toEqual(['a', 'b']);
    expect(h.deps.getRecordings).not.toHaveBeenCalled();
  });

  it('goes on without the folder when it cannot be read', async () => {
    const h = harness(page);
    h.deps.getRecordings = async () => Promise.reject('Failed to read recordings directory: gone');
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true });
    expect(ids()).toEqual(['a', 'b']);
    expect(console.warn).toHaveBeenCalledWith('📂 Disk scan skipped:', 'Failed to read recordings directory: gone');
  });

  it('counts what the service is transcribing that the list does not show', async () => {
    store().setRecordings([{ id: 'listed', status: 'queued' }]);
    const h = harness(() =>
      json({ transcripts: [row('q', 10, { status: 'queued', transcript_text: null, audio_url: null }), row('listed', 5, { status: 'queued', transcript_text: null })] }),
    );
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true, silent: true });
    expect(h.view.inFlight).toBe(1);
  });
});

describe('the selected transcript', () => {
  const select = (text: string) => store().setSelectedTranscript({ id: 'a', filename: 'a.mp3', transcript_text: text });

  it.each<[string, Record<string, string>, string, boolean]>([
    ['takes newer text from the service', {}, 'text of a', true],
    ['never replaces text whose save has not gone through', { transcript_unsaved_a: '1' }, 'old', false],
    ['keeps text the editor saved that the service already has', { transcript_updated_a: 'text of a' }, 'old', false],
  ])('%s', async (_, session, shown, cleared) => {
    select('old');
    for (const [key, value] of Object.entries(session)) sessionStorage.setItem(key, value);
    sessionStorage.setItem('transcript_updated_a', session['transcript_updated_a'] ?? 'older save');
    const h = harness(() => json({ transcripts: [row('a', 10)] }));
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true, silent: true, skipAutoSelect: true });
    expect(store().selectedTranscript?.transcript_text).toBe(shown);
    expect(sessionStorage.getItem('transcript_updated_a') === null).toBe(cleared);
  });

  it.each<[string, string, boolean, string | undefined, string | undefined]>([
    ['restores the last selected transcript', 'a', false, 'a', 'a'],
    ['only highlights a recording that has no transcript', 'mine.mp3', false, 'mine.mp3', undefined],
    ['restores nothing when asked not to', 'a', true, undefined, undefined],
  ])('%s', async (_, last, skipAutoSelect, highlighted, selected) => {
    localStorage.setItem('lastTranscriptId', last);
    const h = harness(() => json({ transcripts: [row('a', 10)] }));
    h.files = [{ id: 'mine.mp3', filename: 'mine.mp3', size: 8000, created_at: at(50), local_path: '/rec/mine.mp3' }];
    h.statuses = { 'mine.mp3': { status: 'saved_locally' } };
    await createTranscriptLoader(h.deps).loadTranscripts({ reset: true, skipAutoSelect });
    expect(h.view.highlighted).toBe(highlighted);
    expect(store().selectedTranscript?.id).toBe(selected);
  });
});
