import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { withRetry } from './retry';
import { storageKeyFromUrl } from './storage-key';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const failure = (fields: Record<string, unknown>) => Object.assign(new Error('boom'), fields);

/** Runs withRetry over an operation that always fails; the times (ms from the start) of each attempt. */
async function attemptsOf(error: unknown, retries?: number, baseDelayMs?: number) {
  const started = Date.now();
  const at: number[] = [];
  const operation = async () => {
    at.push(Date.now() - started);
    throw error;
  };
  const settled = withRetry(operation, retries, baseDelayMs).then(
    () => 'resolved',
    (reason: unknown) => reason,
  );
  await vi.runAllTimersAsync();
  return { thrown: await settled, at };
}

describe('withRetry', () => {
  const ALL_FOUR = [0, 2000, 6000, 14000];
  it.each([
    ['status 503', failure({ status: 503 }), ALL_FOUR],
    ['status 429', failure({ status: 429 }), ALL_FOUR],
    ['no status (a network failure)', new TypeError('Failed to fetch'), ALL_FOUR],
    ['a thrown text', 'plain text', ALL_FOUR],
    ['statusCode 500', failure({ statusCode: 500 }), ALL_FOUR],
    ['status 0', failure({ status: 0, statusCode: 404 }), ALL_FOUR],
    ['a status outside 400-499', failure({ status: 302 }), ALL_FOUR],
    ['status 404', failure({ status: 404 }), [0]],
    ['status 401', failure({ status: 401 }), [0]],
    ['statusCode 403', failure({ statusCode: 403 }), [0]],
    ["its response's status 400", failure({ response: { status: 400 } }), [0]],
    ['an abort', new DOMException('The operation was aborted.', 'AbortError'), [0]],
    ['noRetry', failure({ noRetry: true, status: 503 }), [0]],
  ])('after %s makes the attempts at %j and throws the last failure unchanged', async (_case, error, at) => {
    const result = await attemptsOf(error);
    expect(result.at).toEqual(at);
    expect(result.thrown).toBe(error);
  });

  it('warns after each wait, and makes one attempt without any with 0 retries', async () => {
    await attemptsOf(failure({ status: 503 }));
    expect(vi.mocked(console.warn).mock.calls.map(([line]) => line)).toEqual([
      'Attempt 1/4 failed (boom). Retrying in 2000ms...',
      'Attempt 2/4 failed (boom). Retrying in 4000ms...',
      'Attempt 3/4 failed (boom). Retrying in 8000ms...',
    ]);
    expect((await attemptsOf(failure({ status: 503 }), 0)).at).toEqual([0]);
    expect((await attemptsOf(failure({ status: 503 }), 2, 100)).at).toEqual([0, 100, 300]);
  });

  it('gives the first result, calling the operation afresh on each attempt', async () => {
    let calls = 0;
    const result = withRetry(async () => {
      calls += 1;
      if (calls < 3) throw failure({ status: 502 });
      return `body ${calls}`;
    });
    await vi.runAllTimersAsync();
    await expect(result).resolves.toBe('body 3');
  });
});

describe('storageKeyFromUrl', () => {
  it.each([
    ['https://storage.test/audio/a b.mp3?X-Sig=1#f', 'audio/a%20b.mp3'],
    ['http://127.0.0.1:9/uploads/1f.mp3', 'uploads/1f.mp3'],
    ['audio/x.mp3', 'audio/x.mp3'],
    ['', ''],
  ])('%s gives %s', (url, key) => {
    expect(storageKeyFromUrl(url)).toBe(key);
  });
});
