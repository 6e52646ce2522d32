import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setSecretStore } from '../../platform';
import { clearSession, saveSession } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { captureException } from '../../shell/reporting/crash';
import { setCaptureWork, resetCaptureWork } from './capture-work';
import { createRunSlot } from './run-slot';
import { stopRecorderRun } from './stop-recorder-run';
import { runTranscriptionPipeline } from './run-pipeline';
import { FakeService, fakeView, inputOf, SERVICE, STORAGE_ORIGIN, type ViewOptions } from './test-support';
import type { PipelineVariant, RunInput } from './types';

vi.mock('../../shell/reporting/crash', () => ({ captureException: vi.fn() }));

const MIC = '/data/Quellary/recordings/Mic 2026-12-15.mp3';
const LIVE = '/data/Quellary/recordings/Desktop 2026-12-15.mp3';
const FILE = '/data/Quellary/recordings/talk.mp3';
const HOURS = 131 / 3600;
const SAVED = { language: 'en', outputFormat: 'timestamps', enableDiarization: true, durationSeconds: 131 } as const;

let service: FakeService;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetCaptureWork();
  vi.mocked(captureException).mockClear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  service = new FakeService();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A run to its end, with the waits of its retries and polls passed at once. */
async function settle<T>(pending: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return pending;
}

/** A file run as its batch runs it: the batch has made the view busy and counted its one file. */
function startBatch(): AbortController {
  setCaptureWork('upload', { active: true, pending: 1 });
  return new AbortController();
}

function runOf(variant: PipelineVariant, options: ViewOptions = {}) {
  const view = fakeView(service, options);
  const batch = variant === 'desktop_upload' ? startBatch() : undefined;
  const input = inputOf(variant, view.hooks, batch?.signal);
  return { ...view, input, batch, run: () => settle(runTranscriptionPipeline(input, view.deps)) };
}

const flags = () => {
  const { isTranscribing, fileQueueCount } = useTranscriptStore.getState();
  return [isTranscribing, fileQueueCount];
};

type Point = 'listed' | 'record' | 'short' | 'stop' | 'lost' | 'no audio' | '403' | 'job failed' | 'not json';

/** Scripts the service (and the view's stop) so that the run ends at the point. */
function scriptFor(point: Point, stop: () => void): void {
  switch (point) {
    case 'record':
      service.on('POST /api/transcripts', { status: 503 }, { status: 503 }, { status: 503 }, { status: 503 });
      break;
    case 'short':
      service.balance = { plan: 'kite', transcription_minutes_remaining: 0.5 };
      break;
    case 'stop':
      service.on('POST /api/storage/presign', () => {
        stop();
        return undefined;
      });
      break;
    case 'lost':
      service.always('GET /api/job-status/:id', { status: 404, body: { error: 'Job not found' } });
      break;
    case 'no audio':
      service.on('GET /api/job-status/:id', { body: { status: 'failed', error: 'NO_AUDIO_CAPTURED: the recording holds no audio' } });
      break;
    case '403':
      service.on('POST /api/transcribe-job', {
        status: 403,
        body: { error: 'Insufficient transcription time', remaining_minutes: 1, required_minutes: 2.2 },
      });
      break;
    case 'job failed':
      service.on('GET /api/job-status/:id', { body: { status: 'failed', error: 'Worker crashed' } });
      break;
    case 'not json':
      service.on('GET /api/transcripts/:id', { text: '<html>Bad gateway</html>' });
      break;
    case 'listed':
      break;
  }
}

interface Ending {
  /** The one record handed to the list, matched field by field; null for none. */
  entry: Record<string, unknown> | null;
  /** Keys the entry must not carry. */
  without?: string[];
  map: [string, Record<string, unknown>] | null;
  outcomes?: string[];
  toast: [string | undefined, string, ('destructive' | undefined)?] | null;
  dialog?: unknown[] | null;
  /** isTranscribing and fileQueueCount afterwards. */
  flags: [boolean, number];
  refused?: boolean;
}

const SRV = expect.stringMatching(/^srv-/);
const NOW = '2026-12-15T10:00:00.000Z';
const listed = (name: string, path: string, mapKey: string, busy: boolean): Ending => ({
  entry: { id: SRV, filename: name, transcript_text: 'Hello there.', localFilePath: path, language: 'en' },
  map: [mapKey, { status: 'uploaded' }],
  toast: null,
  flags: [busy, 0],
});
const recordFailed = (name: string, path: string, description: string, file: boolean): Ending => ({
  entry: {
    id: 'client-uuid-1',
    filename: file ? 'talk.mov' : name,
    duration: HOURS,
    status: 'pending_upload',
    errorMessage: 'Upload failed',
    isVirtual: true,
    isFailed: true,
    canRetry: true,
    localFilePath: path,
    created_at: NOW,
    ...(file ? { enable_diarization: true } : {}),
  },
  ...(file ? {} : { without: ['enable_diarization'] }),
  map: [name, file ? { status: 'upload_failed', ...SAVED, originalFilename: 'talk.mov' } : { status: 'upload_failed', ...SAVED }],
  toast: ['Upload failed', description, 'destructive'],
  flags: [file, 0],
});
const short = (name: string, path: string, busy: boolean): Ending => ({
  entry: {
    id: SRV,
    filename: name,
    status: 'pending_upload',
    errorMessage: 'Not enough transcription time',
    enable_diarization: true,
    localFilePath: path,
  },
  without: ['isVirtual'],
  map: null,
  toast: null,
  dialog: ['shortfall', { fileName: name, fileDuration: 131 / 60, remainingTime: 0.5 }],
  flags: [busy, 0],
});
const quiet = (busy: boolean, outcomes: string[] = []): Ending => ({ entry: null, map: null, toast: null, outcomes, flags: [busy, 0] });
const recorderFailed = (name: string, path: string): Ending => ({
  entry: { id: SRV, filename: name, status: 'pending_upload', errorMessage: 'Upload failed', isVirtual: true, localFilePath: path },
  without: ['enable_diarization'],
  map: [name, { status: 'upload_failed', ...SAVED }],
  toast: ['Upload failed', 'Recording saved locally. You can retry when online.', 'destructive'],
  flags: [false, 0],
});
const fileFailed: Ending = {
  entry: { id: SRV, filename: 'talk.mov', status: 'failed', errorMessage: 'Something went wrong. Please try again.', enable_diarization: true },
  map: null,
  toast: ['Upload failed', 'Something went wrong. Please try again.', 'destructive'],
  flags: [true, 0],
};

const M = 'Mic 2026-12-15.mp3';
const L = 'Desktop 2026-12-15.mp3';
const RECORDING_SAVED = 'Recording saved locally. You can retry when online.';

const ENDINGS: Array<[PipelineVariant, Point, Ending]> = [
  ['desktop_mic', 'listed', listed(M, MIC, M, false)],
  ['desktop_live', 'listed', listed(L, LIVE, L, false)],
  ['desktop_upload', 'listed', listed('talk.mov', FILE, 'talk.mp3', true)],
  ['desktop_mic', 'record', recordFailed(M, MIC, RECORDING_SAVED, false)],
  ['desktop_live', 'record', recordFailed(L, LIVE, RECORDING_SAVED, false)],
  ['desktop_upload', 'record', recordFailed('talk.mp3', FILE, 'Converted file saved locally. You can retry when online.', true)],
  ['desktop_mic', 'short', short(M, MIC, false)],
  ['desktop_live', 'short', short(L, LIVE, false)],
  ['desktop_upload', 'short', short('talk.mov', FILE, true)],
  ['desktop_mic', 'stop', quiet(false, ['cancelled'])],
  ['desktop_live', 'stop', quiet(false, ['cancelled'])],
  ['desktop_upload', 'stop', quiet(true, ['cancelled'])],
  ['desktop_mic', 'lost', quiet(false)],
  ['desktop_live', 'lost', quiet(false)],
  ['desktop_upload', 'lost', quiet(true)],
  [
    'desktop_mic',
    'no audio',
    {
      entry: null,
      map: null,
      toast: [
        'No audio captured',
        "Quellary didn't pick up any sound. Check that the right microphone is selected and that Quellary has Microphone access in System Settings.",
        'destructive',
      ],
      flags: [false, 0],
    },
  ],
  ['desktop_live', 'no audio', recorderFailed(L, LIVE)],
  ['desktop_upload', 'no audio', fileFailed],
  ['desktop_mic', '403', { ...quiet(false), dialog: ['limit'] }],
  ['desktop_live', '403', { ...quiet(false), dialog: ['limit'] }],
  [
    'desktop_upload',
    '403',
    {
      entry: { id: SRV, filename: 'talk.mov', language: 'en', status: 'pending_upload', errorMessage: 'Not enough transcription time' },
      without: ['output_format', 'enable_diarization', 'isVirtual'],
      map: null,
      toast: null,
      dialog: ['shortfall', { fileName: 'talk.mov', fileDuration: 2.2, remainingTime: 1 }],
      flags: [false, 0],
      refused: true,
    },
  ],
  ['desktop_mic', 'job failed', recorderFailed(M, MIC)],
  ['desktop_live', 'job failed', recorderFailed(L, LIVE)],
  ['desktop_upload', 'job failed', fileFailed],
  ['desktop_mic', 'not json', quiet(false)],
  ['desktop_live', 'not json', quiet(false)],
  ['desktop_upload', 'not json', quiet(true)],
];

describe('how a run ends, by variant and by the point where it ends', () => {
  it.each(ENDINGS)('%s, %s', async (variant, point, ending) => {
    const run = runOf(variant);
    scriptFor(point, () => (run.batch ?? run.record.held.at(-1))?.abort());

    const result = await run.run();

    const added = vi.mocked(run.deps.addServerTranscript).mock.calls.map(([record]) => record);
    if (ending.entry === null) expect(added).toEqual([]);
    else {
      expect(added).toHaveLength(1);
      expect(added[0]).toMatchObject(ending.entry);
      for (const key of ending.without ?? []) expect(added[0]).not.toHaveProperty(key);
    }
    expect(run.record.map).toEqual(ending.map ? [ending.map] : []);
    expect(service.outcomes()).toEqual(ending.outcomes ?? []);
    expect(run.record.toasts.map((t) => [t.title, t.description, t.variant])).toEqual(
      ending.toast ? [[ending.toast[0], ending.toast[1], ending.toast[2]]] : [],
    );
    const dialogs = run.record.calls.filter(([kind]) => kind === 'limit' || kind === 'shortfall');
    expect(dialogs).toEqual(ending.dialog ? [ending.dialog] : []);
    expect(flags()).toEqual(ending.flags);
    expect(result).toEqual({ refused: ending.refused ?? false });
  });

  it('selects the finished transcript, or the placeholder of a failed record, only with auto-open on', async () => {
    for (const autoOpen of [true, false]) {
      const done = runOf('desktop_mic', { autoOpen });
      await done.run();
      service.on('POST /api/transcripts', { status: 400 });
      const failed = runOf('desktop_mic', { autoOpen });
      await failed.run();
      const selected = [...done.record.selected, ...failed.record.selected];
      expect(selected).toEqual(
        autoOpen
          ? [
              expect.objectContaining({ id: SRV, transcript_text: 'Hello there.', parent_id: null, is_translation: false }),
              { id: 'client-uuid-1', filename: M },
            ]
          : [],
      );
    }
  });

  it('keeps to the order of stages and of the requests, with the storage PUT free of the token', async () => {
    setSecretStore(createMemorySecretStore());
    saveSession({ token: 'tok', userId: 'user-kite', email: 'kite@quellary.test', name: null, image: null, plan: 'kite' });
    const run = runOf('desktop_live');
    await run.run();
    clearSession();
    expect(run.record.calls.filter(([kind]) => kind === 'stage').map(([, stage]) => stage)).toEqual([
      'preparing',
      'uploading',
      'transcribing',
      'idle',
    ]);
    expect(service.routes()).toEqual([
      'GET /api/health',
      'POST /api/transcripts',
      'POST /api/storage/presign',
      'PUT storage',
      'PATCH /api/transcripts/:id',
      'POST /api/transcribe-job',
      'GET /api/job-status/:id',
      'GET /api/transcripts/:id',
    ]);
    const put = service.requests.find((request) => request.route === 'PUT storage');
    expect(put?.headers.get('Authorization')).toBeNull();
    expect(service.requests.find((r) => r.route === 'POST /api/transcripts')?.headers.get('Authorization')).toBe('Bearer tok');
    expect(put?.headers.get('Content-Type')).toBe('audio/mpeg');
    expect(service.bodies('POST /api/transcribe-job')).toEqual([
      { transcript_id: SRV, r2_key: expect.stringMatching(/^uploads\//), language: 'en', output_format: 'timestamps', enable_diarization: true, duration_hours: HOURS },
    ]);
    expect(service.bodies('PATCH /api/transcripts/:id')).toEqual([{ original_file_url: expect.stringContaining(STORAGE_ORIGIN) }]);
    expect(run.record.events).toEqual([['transcription_started', { source: 'desktop_audio', output_format: 'timestamps' }]]);
  });

  it('ends quietly when the listing itself fails after the job completed: no failure, no second charge', async () => {
    const run = runOf('desktop_mic');
    vi.mocked(run.deps.addServerTranscript).mockImplementation(() => {
      throw new Error('store gone');
    });
    await run.run();
    expect(run.record.toasts).toEqual([]);
    expect(run.record.map).toEqual([]);
    expect(service.outcomes()).toEqual([]);
    expect(flags()).toEqual([false, 0]);
  });

  it('logs a map that cannot be written and goes on', async () => {
    service.on('POST /api/transcripts', { status: 400 });
    const run = runOf('desktop_mic');
    run.deps.setLocalRecordingStatus = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    await run.run();
    expect(run.record.toasts.map((t) => t.title)).toEqual(['Upload failed']);
    expect(vi.mocked(run.deps.addServerTranscript)).toHaveBeenCalledTimes(1);
  });
});

describe('the steps before the record', () => {
  it.each([
    ['the mic, not signed in', 'desktop_mic', { auth: { status: 'unauthenticated', data: null } }, [['Not authenticated', 'Please sign in to upload recordings.']]],
    ['the file view, not signed in', 'desktop_upload', { auth: { status: 'unauthenticated', data: null } }, []],
    ['the mic, a status still loading', 'desktop_mic', { auth: { status: 'loading', data: null } }, [['Not authenticated', 'Please sign in to upload recordings.']]],
  ] as const)('%s: no record, the run ends (%#)', async (_case, variant, options, toasts) => {
    const run = runOf(variant, options as ViewOptions);
    await run.run();
    expect(service.routes()).toEqual(['GET /api/health']);
    expect(run.record.toasts.map((t) => [t.title, t.description])).toEqual(toasts);
    expect(flags()).toEqual([variant === 'desktop_upload', 0]);
  });

  it.each([
    // size in MiB, the variant, whether the question comes, whether the file is refused as too long
    ['exactly 3 hours', 82.3974609375, 'desktop_mic', false, false],
    ['a second over 3 hours', 82.40509033203125, 'desktop_mic', true, false],
    ['exactly 8 hours in the file view', 219.7265625, 'desktop_upload', true, false],
    ['a second over 8 hours in the file view', 219.73419189453125, 'desktop_upload', false, true],
  ] as const)('%s', async (_case, sizeMb, variant, asked, tooLong) => {
    const run = runOf(variant, { longFileAnswer: false });
    vi.mocked(run.deps.getFileSizeMb).mockResolvedValue(sizeMb);
    await run.run();
    expect(run.record.calls.some(([kind]) => kind === 'askLongFile')).toBe(asked);
    expect(run.record.toasts.map((t) => t.title)).toEqual(tooLong ? ['File too long'] : []);
    expect(service.routes().includes('POST /api/transcripts')).toBe(!asked && !tooLong);
  });

  it('asks nothing once the consent is stored as exactly "true", and asks again for "TRUE"', async () => {
    for (const [stored, asked] of [['TRUE', true], ['true', false]] as const) {
      localStorage.setItem('quellary_large_file_agreed', stored);
      const run = runOf('desktop_live', { longFileAnswer: false });
      (run.input as Extract<RunInput, { variant: 'desktop_live' }>).durationSeconds = 10_801;
      await run.run();
      expect(run.record.calls.some(([kind]) => kind === 'askLongFile')).toBe(asked);
    }
  });

  it('takes the duration of a WAV left by a failed conversion at 32,000 bytes a second and sends it as audio/wav', async () => {
    const run = runOf('desktop_mic');
    vi.mocked(run.deps.stopMicRecording).mockResolvedValue('/data/Quellary/recordings/Mic 1.wav');
    vi.mocked(run.deps.getFileSizeMb).mockResolvedValue(1);
    await run.run();
    expect(service.bodies('POST /api/transcripts')[0]).toMatchObject({ filename: 'Mic 1.wav', duration: 32 / 3600 });
    expect(service.bodies('POST /api/storage/presign')).toEqual([{ filename: 'Mic 1.wav', contentType: 'audio/wav' }]);
    expect(service.requests.find((r) => r.route === 'PUT storage')?.headers.get('Content-Type')).toBe('audio/wav');
  });

  it.each([
    ['a microphone that could not be opened', 'Failed to open the microphone: no such device'],
    ['a recording without audio', 'No audio was recorded'],
    ['nothing recording', 'Microphone recording is not active'],
  ])('a stop that fails (%s) says the recording failed in the host\'s words, and keeps nothing', async (_case, text) => {
    const run = runOf('desktop_mic');
    vi.mocked(run.deps.stopMicRecording).mockRejectedValue(text);
    await run.run();
    expect(run.record.toasts.map((t) => [t.title, t.description, t.variant])).toEqual([['Recording failed', text, 'destructive']]);
    expect(run.record.map).toEqual([]);
    expect(vi.mocked(run.deps.addServerTranscript)).not.toHaveBeenCalled();
    expect(service.routes()).toEqual(['GET /api/health']);
    expect(flags()).toEqual([false, 0]);
  });

  it('shows the maintenance notice without waiting for it, and runs on', async () => {
    service.on('GET /api/health', { body: { maintenance: true } });
    const run = runOf('desktop_live');
    await run.run();
    expect(run.record.toasts.map((t) => [t.title, t.description])).toEqual([[undefined, 'Transcription is currently unavailable. You can retry later.']]);
    expect(vi.mocked(run.deps.addServerTranscript)).toHaveBeenCalledTimes(1);
  });
});

describe('the upload', () => {
  it.each([
    [26_214_400, ['POST /api/storage/presign', 'PUT storage']],
    [26_214_401, ['POST /api/storage/multipart', 'POST /api/storage/multipart', 'POST /api/storage/multipart', 'PUT storage', 'PUT storage', 'PUT storage', 'POST /api/storage/multipart']],
  ])('sends %d bytes by the road for its size', async (bytes, routes) => {
    const run = runOf('desktop_mic');
    vi.mocked(run.deps.readFile).mockResolvedValue(new Uint8Array(bytes));
    await run.run();
    const upload = service.routes().filter((route) => route.includes('storage'));
    expect(upload).toEqual(routes);
    if (bytes > 26_214_400) {
      const id = (service.bodies('POST /api/transcribe-job')[0] as { transcript_id: string }).transcript_id;
      expect(localStorage.getItem(`quellary_mpu_${id}`)).toBeNull();
      expect(service.bodies('POST /api/storage/multipart')[0]).toMatchObject({ action: 'create', contentLength: bytes });
    }
  });

  it('reports each of four PUTs refused with 503 to the crash reporter, and the outcome once', async () => {
    service.always('PUT storage', { status: 503, text: 'Slow down' });
    const run = runOf('desktop_live');
    await run.run();
    const reports = vi.mocked(captureException).mock.calls.map(([, context]) => context?.extra);
    expect(reports.map((extra) => [extra?.['attempt'], extra?.['r2Status'], extra?.['r2Body'], extra?.['durationHours']])).toEqual(
      [1, 2, 3, 4].map((attempt) => [attempt, 503, 'Slow down', HOURS]),
    );
    expect(service.outcomes()).toEqual(['upload_failed_storage']);
    expect(run.record.toasts.map((t) => t.title)).toEqual(['Upload failed']);
  });

  it.each([
    ['a presign refused with 403 is a refusal', 'POST /api/storage/presign', { status: 403, body: { error: 'Limit' } }, ['upload_failed_presign'], ['limit']],
    ['a PUT refused with 403 is an ordinary failure', 'PUT storage', { status: 403, text: 'Expired' }, ['upload_failed_storage'], []],
  ] as const)('%s', async (_case, route, answer, outcomes, dialogs) => {
    service.always(route, answer);
    const run = runOf('desktop_mic');
    await run.run();
    expect(service.outcomes()).toEqual(outcomes);
    expect(run.record.calls.filter(([kind]) => kind === 'limit').map(([kind]) => kind)).toEqual(dialogs);
    expect(service.routes().filter((r) => r === route)).toHaveLength(1);
  });

  it.each([
    ['a single PUT that fails for good', 'PUT storage', { throws: new TypeError('Failed to fetch') }, 'No internet connection. Converted file saved locally.'],
    ['a conversion error naming both', null, 'FFmpeg conversion failed: os error 2', 'No internet connection. Converted file saved locally.'],
    ['a conversion error naming FFmpeg', null, 'FFmpeg conversion failed: Invalid data found', 'File conversion failed. The file may be corrupted or in an unsupported format.'],
  ] as const)('the file view words %s', async (_case, route, fault, text) => {
    const run = runOf('desktop_upload');
    if (route) service.always(route, fault as { throws: unknown });
    else vi.mocked(run.deps.convertUploadedFile).mockRejectedValue(fault);
    await run.run();
    expect(run.record.toasts.map((t) => [t.title, t.description])).toEqual([['Upload failed', text]]);
    expect(vi.mocked(run.deps.addServerTranscript).mock.calls.length).toBe(route ? 1 : 0);
  });
});

describe('the completion', () => {
  it.each([
    ['35 to 25 minutes', 35, 25, ['Less than 30 minutes of transcription time left']],
    ['35 to 5 minutes', 35, 5, ['Less than 10 minutes of transcription time left']],
    ['15 to 5 minutes', 15, 5, ['Less than 10 minutes of transcription time left']],
    ['a refresh that fails', 35, null, []],
  ] as const)('warns once about a low balance: %s', async (_case, before, after, warnings) => {
    const run = runOf('desktop_mic', {
      balance: { balance: { transcription_minutes_remaining: before }, loading: false },
      refresh: async () => (after === null ? null : { transcription_minutes_remaining: after }),
    });
    await run.run();
    const low = run.record.toasts.filter((t) => t.title === 'Low balance').map((t) => t.description);
    expect(low).toEqual(warnings);
    if (warnings.length > 0) {
      const again = runOf('desktop_mic', {
        balance: { balance: { transcription_minutes_remaining: before }, loading: false },
        refresh: async () => ({ transcription_minutes_remaining: after }),
      });
      await again.run();
      expect(again.record.toasts.filter((t) => t.title === 'Low balance')).toEqual([]);
    }
  });

  it('lists a transcript that failed on the service as a failed entry in the file view', async () => {
    service.transcript = { status: 'failed', error_message: 'Insufficient Transcription Time for this file' };
    const run = runOf('desktop_upload');
    await run.run();
    expect(vi.mocked(run.deps.addServerTranscript).mock.calls[0]?.[0]).toMatchObject({
      status: 'failed',
      errorMessage: 'Not enough transcription time',
      isFailed: true,
      canRetry: true,
    });
  });

  it('answers a job start it cannot read as a failure and a job queued too long with the notice once', async () => {
    service.on('GET /api/job-status/:id', ...Array.from({ length: 160 }, () => ({ body: { status: 'queued' } })));
    const run = runOf('desktop_live');
    await run.run();
    expect(run.record.toasts.map((t) => t.description)).toEqual(['Transcription is taking longer than expected. Try again later.']);
    expect(vi.mocked(run.deps.addServerTranscript)).toHaveBeenCalledTimes(1);
  });
});

describe('runs of several views', () => {
  it('leaves the shared flags to the work still under way when one view ends', async () => {
    const upload = runOf('desktop_upload');
    setCaptureWork('upload', { pending: 3 });
    expect(flags()).toEqual([true, 3]);
    const mic = runOf('desktop_mic');
    const micDone = runTranscriptionPipeline(mic.input, mic.deps);
    expect(flags()).toEqual([true, 4]);
    await settle(micDone);
    expect(flags()).toEqual([true, 3]);
    await upload.run();
    expect(flags()).toEqual([true, 2]);
    setCaptureWork('upload', { active: false, pending: 0 });
    expect(flags()).toEqual([false, 0]);
  });

  it('a stop before the record ends the run with no request, keeps the recording as saved locally, and leaves the view alone', async () => {
    const slot = createRunSlot();
    const run = runOf('desktop_mic');
    let stopped!: () => void;
    vi.mocked(run.deps.stopMicRecording).mockImplementation(
      () => new Promise((resolve) => (stopped = () => resolve(MIC))),
    );
    const input = { ...run.input, ticket: slot.begin() };
    const pending = runTranscriptionPipeline(input, run.deps);
    await vi.advanceTimersByTimeAsync(0);
    // The view's stop: it is idle at once; a new recording's run takes the view.
    stopRecorderRun({ source: 'mic', slot, controller: null, setProcessing: () => {}, setStage: () => {} });
    expect(flags()).toEqual([false, 0]);
    const next = slot.begin();
    setCaptureWork('mic', { active: true, pending: 1 });
    const before = run.record.calls.length;
    stopped();
    await settle(pending);
    expect(next.current).toBe(true);
    expect(run.record.calls.slice(before)).toEqual([]);
    expect(flags()).toEqual([true, 1]);
    expect(service.routes()).toEqual(['GET /api/health']);
    expect(run.record.map).toEqual([[M, { status: 'saved_locally', ...SAVED }]]);
    expect(run.record.toasts).toEqual([]);
  });

  it('a run superseded by a newer one of its view touches nothing of the view', async () => {
    const slot = createRunSlot();
    const old = runOf('desktop_live');
    let answer!: (goOn: boolean) => void;
    const input = { ...old.input, durationSeconds: 20_000, ticket: slot.begin() };
    old.hooks.askLongFile = () => new Promise((resolve) => (answer = resolve));
    const pending = runTranscriptionPipeline(input, old.deps);
    await vi.advanceTimersByTimeAsync(0);
    slot.begin();
    const before = old.record.calls.length;
    answer(true);
    await settle(pending);
    expect(old.record.calls.slice(before)).toEqual([]);
    expect(old.record.held).toEqual([]);
  });
});

describe('uploadPresigned', () => {
  it('tells the service of a presign that fails for good, once, and gives its error on', async () => {
    const { uploadPresigned } = await import('./upload-presigned');
    service.always('POST /api/storage/presign', { status: 500, text: 'oops' });
    const result = uploadPresigned(new Uint8Array(3), 'a.mp3', 'presign-case', 'desktop_mic', undefined, undefined).catch(
      (error: unknown) => error,
    );
    await vi.runAllTimersAsync();
    expect(await result).toMatchObject({ message: 'Failed to get presigned URL', status: 500 });
    expect(service.routes()).toEqual(Array.from({ length: 4 }, () => 'POST /api/storage/presign').concat('PATCH /api/transcripts/:id'));
    expect(service.outcomes()).toEqual(['upload_failed_presign']);
    expect(String(service.requests.at(-1)?.url)).toBe(`${SERVICE}/api/transcripts/presign-case`);
  });
});
