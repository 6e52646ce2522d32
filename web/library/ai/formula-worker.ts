// Formulas are rendered in a worker, so that KaTeX never runs on the page's thread: what a formula defines,
// expands or makes costs the worker, not the page. One formula at a time, in the order asked, each within a
// deadline: a formula still running at its deadline ends the worker with it (nothing else can stop KaTeX), and
// a new worker takes the formulas after it. Past its deadline, a formula has no markup, and shows as its source.
import type { FormulaAnswer } from './formula-katex';
import type { RenderFormula } from './formula-rendering';
import { startFormulaWorker } from './formula-worker-start';

/** How long one formula may take the worker. Ordinary formulas take milliseconds. */
export const FORMULA_DEADLINE_MS = 1_000;
/** How long a new worker may take to load; one that takes longer, or fails to, leaves its formulas unrendered. */
export const WORKER_START_MS = 20_000;

interface Job {
  source: string;
  displayMode: boolean;
  done: (markup: string | null) => void;
}

interface Running {
  worker: Worker;
  ready: boolean;
  timer: ReturnType<typeof setTimeout>;
}

/** A renderer of formulas in the workers that `startWorker` starts, one worker at a time. */
export function workerRenderer(startWorker: () => Worker): RenderFormula {
  const waiting: Job[] = [];
  let running: Running | null = null;
  let current: { id: number; job: Job } | null = null;
  let lastId = 0;

  /** Ends the worker; the formula it was rendering, and the ones waiting if it never got ready, get no markup. */
  const stop = (stopping: Running) => {
    if (running !== stopping) return;
    clearTimeout(stopping.timer);
    stopping.worker.terminate();
    running = null;
    current?.job.done(null);
    current = null;
    // A worker that cannot load would fail every formula after it in the same way.
    if (!stopping.ready) for (const job of waiting.splice(0)) job.done(null);
    next();
  };

  const start = (): Running | null => {
    let worker: Worker;
    try {
      worker = startWorker();
    } catch (error) {
      console.error('[ai-markdown] the formula worker did not start', error);
      for (const job of waiting.splice(0)) job.done(null);
      return null;
    }
    const started: Running = { worker, ready: false, timer: setTimeout(() => stop(started), WORKER_START_MS) };
    worker.addEventListener('message', ({ data }: MessageEvent<FormulaAnswer>) => {
      if (running !== started) return;
      if ('ready' in data) {
        started.ready = true;
      } else if (current?.id === data.id) {
        const { job } = current;
        current = null;
        job.done(typeof data.markup === 'string' ? data.markup : null);
      } else {
        return;
      }
      clearTimeout(started.timer);
      next();
    });
    worker.addEventListener('error', (event) => {
      console.error('[ai-markdown] the formula worker failed', event.message);
      stop(started);
    });
    return started;
  };

  const next = () => {
    if (current || waiting.length === 0) return;
    running ??= start();
    if (!running?.ready) return;
    const job = waiting.shift() as Job;
    current = { id: (lastId += 1), job };
    const worker = running;
    worker.timer = setTimeout(() => stop(worker), FORMULA_DEADLINE_MS);
    worker.worker.postMessage({ id: current.id, source: job.source, displayMode: job.displayMode });
  };

  return (source, displayMode) =>
    new Promise((done) => {
      waiting.push({ source, displayMode, done });
      next();
    });
}

/** The page's renderer of formulas: KaTeX's markup, or null past the deadline or when the worker failed. */
export const renderInWorker = workerRenderer(startFormulaWorker);
