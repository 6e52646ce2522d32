import { afterEach, describe, expect, it, vi } from 'vitest';

import { HOSTILE_FORMULAS } from '../../test/ai-answers';
import { nodeFormulaWorker } from '../../test/node-formula-worker.mjs';
import type { FormulaAnswer, FormulaRequest } from './formula-katex';
import { FORMULA_DEADLINE_MS, WORKER_START_MS, workerRenderer } from './formula-worker';

/** A worker that the test answers for, by hand; `started` lists every one started. */
function handWorkers() {
  const started: Array<{ requests: FormulaRequest[]; answer: (answer: FormulaAnswer) => void; reply: (markup: string) => void; fail: () => void; ended: boolean }> = [];
  const start = () => {
    const listeners: Record<string, Array<(event: unknown) => void>> = { message: [], error: [] };
    const worker = {
      requests: [] as FormulaRequest[],
      answer: (answer: FormulaAnswer) => listeners['message']?.forEach((listener) => listener({ data: answer })),
      /** Answers the last request. */
      reply: (markup: string) => worker.answer({ id: worker.requests[worker.requests.length - 1]?.id ?? 0, markup }),
      fail: () => listeners['error']?.forEach((listener) => listener({ message: 'broke' })),
      ended: false,
    };
    started.push(worker);
    return {
      postMessage: (request: FormulaRequest) => worker.requests.push(request),
      addEventListener: (type: string, listener: (event: unknown) => void) => listeners[type]?.push(listener),
      terminate: () => (worker.ended = true),
    } as unknown as Worker;
  };
  return { started, render: workerRenderer(start) };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('workerRenderer', () => {
  it('renders formulas in a worker thread, one at a time, in the order asked', async () => {
    const render = workerRenderer(nodeFormulaWorker);
    const [a, b] = await Promise.all([render('x^2', false), render('\\frac{1}{2}', true)]);
    expect(a).toMatch(/^<span class="katex">.*<annotation encoding="application\/x-tex">x\^2<\/annotation>/);
    expect(b).toMatch(/^<span class="katex-display">/);
  });

  it('gives no markup for a formula still running at its deadline, ends its worker, and renders the next in a new one', async () => {
    const render = workerRenderer(nodeFormulaWorker);
    await render('x', false);
    // KaTeX takes seconds over these symbols, which it merges one by one.
    const started = performance.now();
    const [late, next] = await Promise.all([render(HOSTILE_FORMULAS['a chain of definitions'], false), render('y', false)]);
    expect(late).toBeNull();
    expect(next).toContain('<annotation encoding="application/x-tex">y</annotation>');
    expect(performance.now() - started).toBeLessThan(FORMULA_DEADLINE_MS + WORKER_START_MS);
  });

  it('keeps the deadline of each formula to itself', async () => {
    vi.useFakeTimers();
    const { started, render } = handWorkers();
    const first = render('a', false);
    const second = render('b', false);
    started[0]?.answer({ ready: true });
    await vi.advanceTimersByTimeAsync(FORMULA_DEADLINE_MS - 1);
    started[0]?.reply('<span>a</span>');
    expect(await first).toBe('<span>a</span>');
    expect(started[0]?.requests.map((request) => request.source)).toEqual(['a', 'b']);
    // The second formula's deadline runs from its own start.
    await vi.advanceTimersByTimeAsync(FORMULA_DEADLINE_MS - 1);
    expect(await Promise.race([second, 'still running'])).toBe('still running');
    await vi.advanceTimersByTimeAsync(1);
    expect(await second).toBeNull();
    expect(started[0]?.ended).toBe(true);
  });

  it.each([
    ['fails as it loads', (worker: { fail: () => void }) => worker.fail()],
    ['does not get ready in time', () => vi.advanceTimersByTime(WORKER_START_MS)],
  ])('gives no markup to the formulas waiting for a worker that %s, and starts another for the next', async (_name, breakIt) => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { started, render } = handWorkers();
    const waiting = [render('a', false), render('b', false)];
    breakIt(started[0] as (typeof started)[number]);
    expect(await Promise.all(waiting)).toEqual([null, null]);
    const later = render('c', false);
    started[1]?.answer({ ready: true });
    started[1]?.reply('<span>c</span>');
    expect(await later).toBe('<span>c</span>');
  });

  it('gives no markup when no worker can start', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const render = workerRenderer(() => {
      throw new Error('refused');
    });
    expect(await render('x', false)).toBeNull();
  });
});
