import { beforeEach, describe, expect, it, vi } from 'vitest';

import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import type { LocalRecordingStatus } from './entries';
import { createRetry, type RetryBalance, type RetryDeps, type UploadServices } from './retry';

const store = () => useTranscriptStore.getState();
const initial = useTranscriptStore.getState();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const UUID = '0f8fad5b-d9cb-469f-a165-70867728950e';
const GAVE_UP = Symbol('gave up');

interface World {
  deps: RetryDeps;
  services: UploadServices;
  calls: string[];
  bodies: Record<string, unknown>;
  puts: Array<{ url: string; type: string | null; size: number; auth: string | null }>;
  map: Record<string, LocalRecordingStatus>;
  cached: Map<string, { blob?: Blob; metadata?: Record<string, unknown> }>;
  files: Record<string, number>;
  toasts: string[];
  dialogs: unknown[];
  flags: string[];
  balance: RetryBalance | null;
  signedIn: boolean;
  job: { status: string } | Error;
  jobAnswer: Response;
}

function world(): World {
  const w = {
    calls: [],
    bodies: {},
    puts: [],
    map: {},
    cached: new Map(),
    files: {},
    toasts: [],
    dialogs: [],
    flags: [],
    balance: null,
    signedIn: true,
    job: { status: 'completed' },
    jobAnswer: json({ job_id: 'job-1' }),
  } as unknown as World;
  w.services = {
    createTranscriptRecord: vi.fn(async (record) => {
      w.calls.push(`record ${record.id}`);
      w.bodies['record'] = record;
      return record.id;
    }),
    checkTimeBalance: (balance, minutes) => {
      const remaining = balance?.transcription_minutes_remaining;
      if (!balance || typeof remaining !== 'number' || minutes <= 0 || minutes <= remaining + 1.5) return null;
      return { remainingMinutes: remaining };
    },
    uploadMultipart: vi.fn(async (options) => {
      w.calls.push(`multipart ${options.resumeKey} ${options.contentType}`);
      return { key: `uploads/${options.resumeKey}.mp3` };
    }),
    pollJobStatus: async (jobId) => {
      w.calls.push(`poll ${jobId}`);
      if (w.job instanceof Error) throw w.job;
      return w.job;
    },
    isPollGaveUp: (error) => (error as { [GAVE_UP]?: boolean })?.[GAVE_UP] === true,
    reportUploadStageError: vi.fn(),
    storageKeyFromUrl: (url) => new URL(url).pathname.slice(1),
    MULTIPART_THRESHOLD_BYTES: 26_214_400,
  };
  w.deps = {
    apiFetch: async (path, init = {}) => {
      const method = init.method ?? 'GET';
      w.calls.push(`${method} ${path}`);
      if (init.body) w.bodies[path] = JSON.parse(String(init.body));
      if (path === '/api/storage/presign') return json({ uploadUrl: 'http://storage.test/uploads/x.mp3?sig=1', key: 'uploads/x.mp3' });
      if (path === '/api/transcribe-job') return w.jobAnswer.clone();
      if (path.startsWith('/api/transcripts/')) return json({ transcript: { id: path.split('/').pop(), filename: 'Done.mp3', transcript_text: 'Hello', duration: 0.5 } });
      return json({});
    },
    fetch: async (url, init = {}) => {
      const headers = new Headers(init.headers);
      w.puts.push({ url, type: headers.get('Content-Type'), size: (init.body as Blob).size, auth: headers.get('Authorization') });
      return new Response('', { status: 200 });
    },
    readFile: async (path) => {
      const size = w.files[path];
      if (size === undefined) throw new Error('No such file');
      return new Uint8Array(size);
    },
    convertKeptWav: async (path) => {
      w.calls.push(`convert ${path}`);
      const size = w.files[path];
      if (size === undefined) throw new Error('FFmpeg conversion failed: No such file');
      // The host converts a kept recording into the MP3 of its own name, and the WAV goes.
      const mp3 = path.replace(/\.wav$/, '.mp3');
      delete w.files[path];
      w.files[mp3] = Math.floor(size / 4);
      return mp3;
    },
    cache: {
      getAudioBlob: async (id) => w.cached.get(id)?.blob ?? null,
      getAudioBlobRecord: async (id) => (w.cached.has(id) ? { transcriptId: id, metadata: (w.cached.get(id)?.metadata ?? null) as never } : null),
      deleteAudioBlob: async (id) => void w.cached.delete(id),
    },
    setLocalRecordingStatus: (name, status) => (w.map[name] = status),
    services: async () => w.services,
    balance: () => w.balance,
    refreshBalance: async () => void w.calls.push('balance'),
    signedIn: () => w.signedIn,
    reload: async () => void w.calls.push('reload'),
    toast: (options) => w.toasts.push(String(options.title)),
    randomUUID: () => UUID,
    view: {
      addRetrying: (id, localPending) => w.flags.push(`+${id}${localPending ? ' local' : ''}`),
      renameRetrying: (oldId, newId) => w.flags.push(`${oldId}->${newId}`),
      clearRetryFlags: (...ids) => w.flags.push(`-${ids.join(',')}`),
      openLimitDialog: () => w.dialogs.push('limit'),
      openInsufficientTime: (details) => w.dialogs.push(details),
    },
  };
  return w;
}

beforeEach(() => {
  useTranscriptStore.setState(initial, true);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

const list = (...entries: RecordingListEntry[]) => store().setRecordings(entries);

describe('the roads', () => {
  it('starts a job from the stored audio of a row without a transcript, and opens the result', async () => {
    const w = world();
    list({ id: 't1', audio_url: 'https://storage.test/uploads/t1.mp3?expires=1', language: '', duration_hours: undefined });
    await createRetry(w.deps).handleRetryTranscription('t1');
    expect(w.calls).toEqual(['POST /api/transcribe-job', 'poll job-1', 'balance', 'reload', 'GET /api/transcripts/t1']);
    expect(w.bodies['/api/transcribe-job']).toEqual({
      transcript_id: 't1',
      r2_key: 'uploads/t1.mp3',
      language: null,
      output_format: 'plain',
      enable_diarization: false,
      duration_hours: 0,
    });
    expect(w.flags).toEqual(['+t1', '-t1']);
    expect(store().selectedTranscript).toMatchObject({ id: 't1', filename: 'Done.mp3', transcript_text: 'Hello', duration: 0.5 });
  });

  it('starts a job from the uploaded file of a failed row, uploading nothing', async () => {
    const w = world();
    w.job = { status: 'failed' };
    list({ id: 'f1', isFailed: true, original_file_url: 'https://storage.test/uploads/orig.mp3', duration_hours: 0.5, language: 'de' });
    await createRetry(w.deps).handleRetry('f1');
    expect(w.calls).toEqual(['POST /api/transcribe-job', 'poll job-1', 'balance', 'reload']);
    expect(w.bodies['/api/transcribe-job']).toMatchObject({ r2_key: 'uploads/orig.mp3', duration_hours: 0.5, language: 'de' });
    expect([w.toasts, store().selectedTranscript]).toEqual([[], null]);
  });

  it('sends a saved-locally recording: a new record, its MP3 up, the job, the map marked uploaded', async () => {
    const w = world();
    w.files['/rec/14-Dec_Desktop.mp3'] = 1000;
    list({
      id: '14-Dec_Desktop.mp3',
      name: 'Talk (2).mp3',
      isVirtual: true,
      localFilePath: '/rec/14-Dec_Desktop.mp3',
      duration_hours: 0.25,
      created_at: '2025-03-01T10:00:00+01:00',
    });
    await createRetry(w.deps).handleRetry('14-Dec_Desktop.mp3');
    expect(w.bodies['record']).toEqual({
      id: UUID,
      filename: 'Talk.mp3',
      duration: 0.25,
      language: 'auto',
      output_format: 'plain',
      enable_diarization: false,
      created_at: '2025-03-01T10:00:00+01:00',
    });
    expect(store().recordings[0]).toMatchObject({ id: UUID, isVirtual: true });
    expect(w.flags).toEqual(['+14-Dec_Desktop.mp3 local', `14-Dec_Desktop.mp3->${UUID}`, `-14-Dec_Desktop.mp3,${UUID}`]);
    expect(w.bodies['/api/storage/presign']).toEqual({ filename: 'Talk (2).mp3', contentType: 'audio/mpeg' });
    expect(w.puts).toEqual([{ url: 'http://storage.test/uploads/x.mp3?sig=1', type: 'audio/mpeg', size: 1000, auth: null }]);
    expect(w.bodies['/api/transcribe-job']).toMatchObject({ transcript_id: UUID, r2_key: 'uploads/x.mp3' });
    const uploaded = { status: 'uploaded' };
    expect(w.map).toEqual({ '14-Dec_Desktop.mp3': uploaded, 'Talk.mp3': uploaded, 'Talk (2).mp3': uploaded });
    expect(store().selectedTranscript?.id).toBe(UUID);
  });

  it('converts a recording kept as its WAV before it goes up, and keeps the MP3 listed in its place', async () => {
    const w = world();
    w.files['/rec/14-Dec_Desktop.wav'] = 4000;
    list({ id: 'kept', name: '14-Dec_Desktop.wav', isVirtual: true, localFilePath: '/rec/14-Dec_Desktop.wav', duration_hours: 0.1 });
    await createRetry(w.deps).handleRetry('kept');
    expect(w.calls.slice(0, 2)).toEqual(['convert /rec/14-Dec_Desktop.wav', `record ${UUID}`]);
    expect(w.puts).toEqual([expect.objectContaining({ type: 'audio/mpeg', size: 1000 })]);
    expect(store().recordings).toEqual([expect.objectContaining({ id: UUID, localFilePath: '/rec/14-Dec_Desktop.mp3' })]);
    expect(w.map).toEqual({ '14-Dec_Desktop.mp3': { status: 'uploaded' }, '14-Dec_Desktop.wav': { status: 'uploaded' } });
  });

  it('a kept WAV that cannot be converted fails the retry, sends nothing, and stays listed', async () => {
    const w = world();
    list({ id: 'kept', name: 'k.wav', isVirtual: true, localFilePath: '/rec/k.wav', duration_hours: 0.1 });
    await createRetry(w.deps).handleRetry('kept');
    expect(w.calls).toEqual(['convert /rec/k.wav']);
    expect(w.toasts).toEqual(['Retry failed']);
    expect(w.flags).toEqual(['+kept local', '-kept']);
    expect(store().recordings).toEqual([expect.objectContaining({ id: 'kept', localFilePath: '/rec/k.wav' })]);
  });

  it.each([UUID, UUID.toUpperCase()])('sends cached audio under its own id %s, as WebM, and drops it from the cache', async (id) => {
    const w = world();
    w.cached.set(id, {
      blob: new Blob([new Uint8Array(10)]),
      metadata: { filename: 'Old.webm', duration: 0.1, recordedAt: '2024-01-01T00:00:00Z', language: 'fr' },
    });
    list({ id, name: 'Old.webm', isVirtual: true, isFailed: true, canRetry: true, duration_hours: 0.1 });
    await createRetry(w.deps).handleRetry(id);
    expect(w.bodies['record']).toMatchObject({ id, filename: 'Old.webm', language: 'fr', created_at: '2024-01-01T00:00:00Z' });
    expect(w.puts[0]?.type).toBe('audio/webm');
    expect(w.cached.has(id)).toBe(false);
    expect(w.flags[0]).toBe(`+${id}`);
  });

  it('uploads the cached audio as MP3 when the local file cannot be read', async () => {
    const w = world();
    w.cached.set('s1', { blob: new Blob([new Uint8Array(5)]) });
    list({ id: 's1', name: 's.mp3', isFailed: true, localFilePath: '/rec/gone.mp3', duration_hours: 0.1 });
    await createRetry(w.deps).handleRetry('s1');
    expect(w.puts).toMatchObject([{ type: 'audio/mpeg', size: 5 }]);
    expect(w.calls.some((call) => call.startsWith('record'))).toBe(false);
    expect(w.map['gone.mp3']).toEqual({ status: 'uploaded' });
  });

  it.each<[number, string]>([
    [1000, 'POST /api/storage/presign'],
    [1001, 'multipart s1 audio/mpeg'],
  ])('sends %d bytes, with the multipart threshold at 1000, with %s', async (size, step) => {
    const w = world();
    w.services.MULTIPART_THRESHOLD_BYTES = 1000;
    w.files['/rec/s.mp3'] = size;
    list({ id: 's1', name: 's.mp3', isFailed: true, localFilePath: '/rec/s.mp3', duration_hours: 1 });
    await createRetry(w.deps).handleRetry('s1');
    expect(w.calls).toContain(step);
  });
});

describe('the balance check before a retry', () => {
  it.each<[string, RetryBalance | null, Partial<RecordingListEntry>, unknown[]]>([
    ['30 minutes with 28.6 left go', { transcription_minutes_remaining: 28.6 }, {}, []],
    ['30 minutes with 28.4 left do not', { transcription_minutes_remaining: 28.4 }, {}, [{ fileName: 'r.mp3', fileDuration: 30, remainingTime: 28.4 }]],
    ['no time left opens the limit dialog', { transcription_minutes_remaining: 0 }, {}, ['limit']],
    ['an unloaded balance is not checked', null, {}, []],
    ['a row that failed for time, with an unloaded balance, opens the limit dialog', null, { isBalanceError: true }, ['limit']],
  ])('%s', async (_, balance, extra, dialogs) => {
    const w = world();
    w.balance = balance;
    list({ id: 'r', name: 'r.mp3', isFailed: true, original_file_url: 'https://s/uploads/o.mp3', duration_hours: 0.5, ...extra });
    await createRetry(w.deps).handleRetry('r');
    expect(w.dialogs).toEqual(dialogs);
    expect(w.calls.includes('POST /api/transcribe-job')).toBe(dialogs.length === 0);
    if (dialogs.length > 0) expect(w.flags).toEqual([]);
  });
});

describe('endings', () => {
  const unsent = (): RecordingListEntry => ({ id: 'u.mp3', name: 'u.mp3', isVirtual: true, localFilePath: '/rec/u.mp3', duration_hours: 0.5 });

  it.each<[string, Response, unknown[], string[]]>([
    ['a 403 about time opens the insufficient-time dialog', json({ error: 'Not enough time left' }, 403), [{ fileName: 'u.mp3', fileDuration: 30, remainingTime: 12 }], []],
    ['another 403 opens the limit dialog', json({ error: 'Plan required' }, 403), ['limit'], []],
    ['another refusal is a failed retry', json({ error: 'Broken' }, 500), [], ['Retry failed']],
  ])('%s', async (_, answer, dialogs, toasts) => {
    const w = world();
    // Enough time by the balance the page holds; the service knows better.
    w.balance = { transcription_minutes_remaining: 12 };
    w.services.checkTimeBalance = () => null;
    w.files['/rec/u.mp3'] = 10;
    w.jobAnswer = answer;
    list(unsent());
    await createRetry(w.deps).handleRetry('u.mp3');
    expect([w.dialogs, w.toasts]).toEqual([dialogs, toasts]);
    expect(w.calls).not.toContain('reload');
    expect(w.flags.at(-1)).toBe(`-u.mp3,${UUID}`);
  });

  it('a 403 of the job-only retry is a failed retry', async () => {
    const w = world();
    w.jobAnswer = json({ error: 'insufficient time' }, 403);
    list({ id: 't', audio_url: 'https://s/uploads/t.mp3' });
    await createRetry(w.deps).handleRetryTranscription('t');
    expect([w.dialogs, w.toasts]).toEqual([[], ['Retry failed']]);
  });

  it('a job that fails shows nothing, and the recording counts as sent', async () => {
    const w = world();
    w.job = { status: 'failed' };
    w.files['/rec/u.mp3'] = 10;
    list(unsent());
    await createRetry(w.deps).handleRetry('u.mp3');
    expect(w.toasts).toEqual([]);
    expect(w.map['u.mp3']).toEqual({ status: 'uploaded' });
    expect(w.calls.slice(-2)).toEqual(['balance', 'reload']);
  });

  it('a job lost from sight leaves it to the list', async () => {
    const w = world();
    w.job = Object.assign(new Error('Job status request failed: 500'), { [GAVE_UP]: true });
    list({ id: 't', audio_url: 'https://s/uploads/t.mp3' });
    await createRetry(w.deps).handleRetryTranscription('t');
    expect([w.toasts, w.calls.at(-1), w.flags]).toEqual([[], 'reload', ['+t', '-t']]);
  });

  it('with no audio left says so and stops offering the retry', async () => {
    const w = world();
    list({ id: 'gone', name: 'g.mp3', isFailed: true, audio_url: 'https://s/uploads/g.mp3', localFilePath: '/rec/missing.mp3', canRetry: true, duration_hours: 1 });
    await createRetry(w.deps).handleRetry('gone');
    expect(w.toasts).toEqual(['Audio backup not found']);
    expect(store().recordings[0]).toMatchObject({ canRetry: false });
    expect(store().recordings[0]?.localFilePath).toBeUndefined();
    expect(w.flags).toEqual([]);
  });

  it.each<[string, (w: World) => void, string]>([
    ['signed out', (w) => (w.signedIn = false), 'Not authenticated'],
    ['without the description of cached audio', (w) => w.cached.set('k', { blob: new Blob(['x']) }), 'Metadata not found for offline recording'],
  ])('fails %s', async (_, arrange, message) => {
    const w = world();
    w.cached.set('k', { blob: new Blob(['x']), metadata: { filename: 'k.webm' } });
    arrange(w);
    list({ id: 'k', name: 'k.webm', isVirtual: true, isFailed: true, canRetry: true, duration_hours: 1 });
    await createRetry(w.deps).handleRetry('k');
    expect(w.toasts).toEqual(['Retry failed']);
    expect(console.error).toHaveBeenCalledWith('❌ Retry failed:', expect.objectContaining({ error: expect.objectContaining({ message }) }));
  });

  it('reports a storage refusal with its status and the start of its answer', async () => {
    const w = world();
    w.files['/rec/u.mp3'] = 10;
    w.deps.fetch = async () => new Response('x'.repeat(3000), { status: 403 });
    list(unsent());
    await createRetry(w.deps).handleRetry('u.mp3');
    const [stage, error, context] = vi.mocked(w.services.reportUploadStageError).mock.calls[0]!;
    expect([stage, (error as Error).message]).toEqual(['r2_put', 'R2 PUT rejected with 403']);
    expect(context).toMatchObject({ r2Status: 403, source: 'desktop_retry', fileType: 'audio/mpeg', fileSizeBytes: 10, transcriptId: UUID });
    expect(String(context['r2Body']).length).toBe(2000);
    expect(w.toasts).toEqual(['Retry failed']);
  });
});

describe('a retry is taken once', () => {
  it.each(['handleRetry', 'handleRetryTranscription'] as const)('%s: a second click while the first runs sends nothing', async (handler) => {
    const w = world();
    w.files['/rec/u.mp3'] = 10;
    list({ id: 'u', name: 'u.mp3', isFailed: true, localFilePath: '/rec/u.mp3', audio_url: 'https://s/uploads/u.mp3', duration_hours: 1 });
    const retry = createRetry(w.deps);
    await Promise.all([retry[handler]('u'), retry[handler]('u')]);
    expect(w.calls.filter((call) => call === 'POST /api/transcribe-job')).toHaveLength(1);
    // Given back at the end: the row can be retried again.
    await retry[handler]('u');
    expect(w.calls.filter((call) => call === 'POST /api/transcribe-job')).toHaveLength(2);
  });
});
