import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { isPollGaveUp, pollJobStatus } from './poll-job';

/** What the status endpoint answers at one poll: a job status, an error status, or a failed request. */
type Answer = string | number | 'network' | 'not-json';

let fetchMock: ReturnType<typeof vi.fn<(url: string, init?: RequestInit) => Promise<Response>>>;

/** Answers poll i with script(i); the times of the polls in ms since the start. */
function serve(script: (poll: number) => Answer): number[] {
  const started = Date.now();
  const at: number[] = [];
  fetchMock = vi.fn(async (_url: string, init?: RequestInit) => {
    if (init?.signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    at.push(Date.now() - started);
    const answer = script(at.length - 1);
    if (answer === 'network') throw new TypeError('Failed to fetch');
    if (answer === 'not-json') return new Response('<html>', { status: 200 });
    if (typeof answer === 'number') return new Response('{"error":"x"}', { status: answer });
    return Response.json({ status: answer, error: answer === 'failed' ? 'NO_AUDIO_CAPTURED' : undefined, extra: 1 });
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

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('pollJobStatus', () => {
  it('polls at once and then every interval until the job ends, and hands the reply over whole', async () => {
    const at = serve((poll) => (poll < 2 ? 'processing' : 'completed'));
    await expect(settle(pollJobStatus('job 1/a'))).resolves.toEqual({ status: 'completed', extra: 1 });
    expect(at).toEqual([0, 2000, 4000]);
    expect(fetchMock.mock.calls[0]?.[0]).toBe(`${SERVICE_ORIGIN}/api/job-status/job 1/a`);
    serve(() => 'failed');
    await expect(settle(pollJobStatus('j', { intervalMs: 10 }))).resolves.toMatchObject({ error: 'NO_AUDIO_CAPTURED' });
  });

  it.each([
    ['queued from the first poll', (poll: number) => (poll <= 200 ? 'queued' : 'completed'), [300_000]],
    [
      'queued 200 s, in progress, then queued again',
      (poll: number) => (poll <= 100 ? 'queued' : poll === 101 ? 'processing' : poll <= 400 ? 'queued' : 'completed'),
      [204_000 + 300_000],
    ],
    [
      'two long queued stretches',
      (poll: number) => (poll <= 160 ? 'queued' : poll === 161 ? 'processing' : poll <= 320 ? 'queued' : 'completed'),
      [300_000, 324_000 + 300_000],
    ],
  ])('calls onQueuedTimeout once per 300 s stretch: %s', async (_case, script, noticesAt) => {
    serve(script);
    const started = Date.now();
    const notices: number[] = [];
    await expect(settle(pollJobStatus('j', { onQueuedTimeout: () => notices.push(Date.now() - started) }))).resolves.toEqual(
      expect.objectContaining({ status: 'completed' }),
    );
    expect(notices).toEqual(noticesAt);
  });

  it('rides out four failed polls in a row, counting again from an OK reply', async () => {
    const script: Answer[] = ['network', 503, 429, 502, 'queued', 504, 'network', 503, 'network', 'completed'];
    serve((poll) => script[poll] ?? 'completed');
    await expect(settle(pollJobStatus('j'))).resolves.toMatchObject({ status: 'completed' });
  });

  it.each([
    ['five failures, the last a 503', ['network', 503, 'network', 'network', 503], 'Job status request failed: 503', 5],
    ['five failures, the last a network failure', [502, 503, 504, 429, 'network'], 'Failed to fetch', 5],
    ['a 500 at once', ['queued', 500], 'Job status request failed: 500', 2],
    ['a 404 at once', [404], 'Job status request failed: 404', 1],
    ['a 401 at once', [401], 'Job status request failed: 401', 1],
  ] as const)('gives up with a marked error after %s', async (_case, script, message, polls) => {
    const at = serve((poll) => script[poll] ?? 'completed');
    const error = await settle(pollJobStatus('j'));
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(message);
    expect(isPollGaveUp(error)).toBe(true);
    expect(at).toHaveLength(polls);
  });

  it('throws the parse error of an OK reply that is not JSON, unmarked', async () => {
    serve(() => 'not-json');
    const error = await settle(pollJobStatus('j'));
    expect(error).toBeInstanceOf(SyntaxError);
    expect(isPollGaveUp(error)).toBe(false);
  });

  it('ends with an unmarked AbortError when the signal aborts a request or a wait', async () => {
    const controller = new AbortController();
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (_url: string, init: RequestInit) =>
          new Promise((_resolve, reject) =>
            init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
          ),
      ),
    );
    const during = pollJobStatus('j', { signal: controller.signal }).catch((reason: unknown) => reason);
    controller.abort();
    const error = await during;
    expect((error as Error).name).toBe('AbortError');
    expect(isPollGaveUp(error)).toBe(false);

    const between = new AbortController();
    const at = serve(() => 'processing');
    const waiting = pollJobStatus('j', { signal: between.signal, intervalMs: 1000 }).catch((reason: unknown) => reason);
    await vi.advanceTimersByTimeAsync(1500);
    between.abort();
    await vi.advanceTimersByTimeAsync(1000);
    expect(((await waiting) as Error).name).toBe('AbortError');
    expect(at).toEqual([0, 1000]);
  });
});

describe('isPollGaveUp', () => {
  it.each([
    [Object.assign(new Error('x'), { pollGaveUp: true }), true],
    [{ pollGaveUp: true }, true],
    [{ pollGaveUp: 'true' }, false],
    [new Error('x'), false],
    [null, false],
    ['pollGaveUp', false],
  ])('%j gives %s', (value, expected) => {
    expect(isPollGaveUp(value)).toBe(expected);
  });
});
