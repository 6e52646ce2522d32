import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { checkTimeBalance, createTranscriptRecord, fetchFreshBalance, type NewTranscriptRecord } from './transcript-record';

const RECORD: NewTranscriptRecord = {
  id: '3f0c6a0e-5a4b-4c8e-9d3e-0a1b2c3d4e5f',
  filename: 'Desktop 14-Dec.mp3',
  duration: 0.25,
  language: 'auto',
  output_format: 'timestamps',
  enable_diarization: true,
  created_at: '2026-12-15T12:00:00.000Z',
};

type Answer = number | 'not-json' | 'no-id' | 'network';
let fetchMock: ReturnType<typeof vi.fn<(url: string, init: RequestInit) => Promise<Response>>>;

/** Answers attempt i with script[i]; the times of the attempts in ms since the start. */
function serve(script: Answer[]): number[] {
  const started = Date.now();
  const at: number[] = [];
  fetchMock = vi.fn(async () => {
    at.push(Date.now() - started);
    const answer = script[at.length - 1] ?? 200;
    if (answer === 'network') throw new TypeError('Failed to fetch');
    if (answer === 'not-json') return new Response('<html>', { status: 200 });
    if (answer === 'no-id') return Response.json({ ok: true }, { status: 201 });
    return Response.json({ id: answer < 300 ? 'server-id' : undefined, error: 'x' }, { status: answer });
  });
  vi.stubGlobal('fetch', fetchMock);
  return at;
}

async function settle<T>(pending: Promise<T>): Promise<T | unknown> {
  const result = pending.then(
    (value) => value,
    (reason: unknown) => reason,
  );
  await vi.runAllTimersAsync();
  return result;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('createTranscriptRecord', () => {
  it('posts the record as JSON with its keys in order, and gives the id the service keeps', async () => {
    serve([200]);
    const { created_at, ...rest } = RECORD;
    const shuffled = { created_at, ...rest };
    const signal = new AbortController().signal;
    await expect(settle(createTranscriptRecord(shuffled, signal))).resolves.toBe('server-id');
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`${SERVICE_ORIGIN}/api/transcripts`);
    expect(init.method).toBe('POST');
    expect(new Headers(init.headers).get('Content-Type')).toBe('application/json');
    expect(init.signal).toBe(signal);
    expect(init.body).toBe(
      '{"id":"3f0c6a0e-5a4b-4c8e-9d3e-0a1b2c3d4e5f","filename":"Desktop 14-Dec.mp3","duration":0.25,"language":"auto",' +
        '"output_format":"timestamps","enable_diarization":true,"created_at":"2026-12-15T12:00:00.000Z"}',
    );
  });

  it('tries 429, 5xx and network failures again after 2, 4 and 8 s', async () => {
    const at = serve([503, 'network', 429, 200]);
    await expect(settle(createTranscriptRecord(RECORD))).resolves.toBe('server-id');
    expect(at).toEqual([0, 2000, 6000, 14000]);
  });

  it.each([400, 401, 403, 404])('ends at once on %i with the record error and its status', async (status) => {
    const at = serve([status]);
    const error = await settle(createTranscriptRecord(RECORD));
    expect(error).toMatchObject({ message: `Failed to create transcript record (${status})`, status });
    expect(at).toHaveLength(1);
  });

  it('sends the same request again after an OK reply that is not JSON, and throws the last parse error', async () => {
    const at = serve(['not-json', 'not-json', 'not-json', 'not-json']);
    expect(await settle(createTranscriptRecord(RECORD))).toBeInstanceOf(SyntaxError);
    expect(at).toHaveLength(4);
    expect(new Set(fetchMock.mock.calls.map(([, init]) => init.body)).size).toBe(1);
  });

  it('keeps the id that was sent when the reply names none', async () => {
    serve(['no-id']);
    await expect(settle(createTranscriptRecord(RECORD))).resolves.toBe(RECORD.id);
  });
});

describe('fetchFreshBalance', () => {
  const balance = { transcription_minutes_remaining: 12 };

  it.each([
    ['a balance', () => Promise.resolve(balance), balance],
    ['nothing', () => Promise.resolve(undefined), null],
    ['a failed refresh', () => Promise.resolve(null), null],
    ['a rejected refresh', () => Promise.reject(new Error('offline')), null],
    [
      'a refresh that throws at once',
      () => {
        throw new Error('no provider');
      },
      null,
    ],
  ])('gives %s its answer and leaves no timer behind', async (_case, refresh, expected) => {
    await expect(fetchFreshBalance(refresh as () => Promise<typeof balance>)).resolves.toEqual(expected);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('gives null after 4 s while a slow refresh still runs on', async () => {
    let late: unknown = 'not yet';
    const refresh = () =>
      new Promise<typeof balance>((resolve) => setTimeout(() => resolve(balance), 5000)).then((value) => {
        late = value;
        return value;
      });
    const answer = fetchFreshBalance(refresh);
    await vi.advanceTimersByTimeAsync(3999);
    expect(vi.getTimerCount()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await expect(answer).resolves.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(late).toBe(balance);
  });
});

describe('checkTimeBalance', () => {
  it.each([
    [60, 61.5, null],
    [60, 61.6, { remainingMinutes: 60 }],
    [0, 1, null],
    [0, 2, { remainingMinutes: 0 }],
    [-3, 1, { remainingMinutes: -3 }],
    ['60', 100, null],
    [undefined, 100, null],
    [Number.NaN, 100, null],
    [Number.POSITIVE_INFINITY, 100, null],
    [60, 0, null],
    [60, -5, null],
    [60, Number.NaN, null],
    [60, '100', null],
  ])('with %j minutes left and %j needed gives %j', (remaining, needed, expected) => {
    expect(checkTimeBalance({ transcription_minutes_remaining: remaining }, needed as number)).toEqual(expected);
  });

  it('has nothing to judge by without a balance', () => {
    expect(checkTimeBalance(null, 500)).toBeNull();
    expect(checkTimeBalance({}, 500)).toBeNull();
  });
});
