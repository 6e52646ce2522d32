import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { pollAiJobStatus } from './poll-ai-job';

/** What the status endpoint answers at one poll: a job status, an error status, or no answer at all. */
type Answer = string | number | 'network' | 'not-json';

const answers = (...list: Answer[]) => list;

let fetchMock: ReturnType<typeof vi.fn<(url: string, init?: RequestInit) => Promise<Response>>>;

/** Serves the answers in order (the last one for ever); gives the times of the requests since the start. */
function serve(list: Answer[] | ((poll: number) => Answer)): number[] {
  const started = Date.now();
  const at: number[] = [];
  fetchMock = vi.fn(async () => {
    at.push(Date.now() - started);
    const poll = at.length - 1;
    const answer = typeof list === 'function' ? list(poll) : (list[Math.min(poll, list.length - 1)] as Answer);
    if (answer === 'network') throw new TypeError('Failed to fetch');
    if (answer === 'not-json') return new Response('<html>', { status: 200 });
    if (typeof answer === 'number') return new Response('{"error":"x"}', { status: answer });
    return Response.json(
      answer === 'failed' ? { status: answer, error: 'model overloaded' } : { status: answer, result: { transcript_id: 't9' } },
    );
  });
  vi.stubGlobal('fetch', fetchMock);
  return at;
}

async function settle<T>(pending: Promise<T>): Promise<T | Error> {
  const result = pending.then(
    (value) => value,
    (reason: Error) => reason,
  );
  await vi.runAllTimersAsync();
  return result;
}

const gaps = (at: number[]) => at.slice(1).map((time, i) => time - (at[i] as number));

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('pollAiJobStatus', () => {
  it.each([
    ['an end at the first reply needs one request and no wait', answers('completed'), { status: 'completed' }, []],
    ['a failed job is returned, not raised', answers('running', 'failed'), { status: 'failed', error: 'model overloaded' }, [2000]],
    [
      'four failures, a running reply, four more failures: the reply reset the count',
      answers('network', 503, 'network', 429, 'running', 502, 'network', 504, 'network', 'completed'),
      { status: 'completed' },
      [3000, 3000, 3000, 3000, 2000, 3000, 3000, 3000, 3000],
    ],
    [
      'five 503 replies in a row end at the fifth, after four waits of 3 s',
      answers(503),
      'AI job status request failed: 503',
      [3000, 3000, 3000, 3000],
    ],
    [
      'mixed transient failures count together; the fifth names its status',
      answers(503, 'network', 502, 429, 504),
      'AI job status request failed: 504',
      [3000, 3000, 3000, 3000],
    ],
    ['a connection failure as the fifth raises that failure', answers(503, 503, 503, 503, 'network'), 'Failed to fetch', [3000, 3000, 3000, 3000]],
    ['500 is not transient: it ends the polling at once', answers('running', 500), 'AI job status request failed: 500', [2000]],
    ['404 ends it at once too', answers(404), 'AI job status request failed: 404', []],
    ['a successful reply that is not JSON fails at once', answers('not-json'), /JSON/, []],
  ])('%s', async (_name, script, outcome, waits) => {
    const at = serve(script);
    const result = await settle(pollAiJobStatus('job-1'));
    if (typeof outcome === 'object' && !(outcome instanceof RegExp)) expect(result).toMatchObject(outcome);
    else {
      expect(result).toBeInstanceOf(Error);
      expect((result as Error).message).toMatch(outcome);
    }
    expect(gaps(at)).toEqual(waits);
  });

  it('asks for the status of the job by its encoded id and hands the whole record over', async () => {
    serve(answers('completed'));
    await expect(settle(pollAiJobStatus('job 1/a#b'))).resolves.toEqual({ status: 'completed', result: { transcript_id: 't9' } });
    expect(fetchMock.mock.calls[0]?.[0]).toBe(`${SERVICE_ORIGIN}/api/ai-job-status/job%201%2Fa%23b`);
  });

  it('gives up after the 600th request of a job that never ends, naming the seconds spent', async () => {
    const at = serve(answers('running'));
    const result = await settle(pollAiJobStatus('slow'));
    expect(at).toHaveLength(600);
    // Each of the 600 replies was followed by its wait of 2 s.
    expect((result as Error).message).toBe('AI job polling gave up after 1200s — server never reported completion');
  });

  it('counts retried requests towards the cap', async () => {
    const at = serve((poll) => (poll % 2 === 0 ? 503 : 'running'));
    const result = await settle(pollAiJobStatus('flaky'));
    expect(at).toHaveLength(600);
    expect((result as Error).message).toMatch(/^AI job polling gave up after \d+s — server never reported completion$/);
  });
});
