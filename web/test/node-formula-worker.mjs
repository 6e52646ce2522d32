// The formula worker under Node, for the unit tests and the fuzz loop: a worker thread behind the part of the
// page's Worker that the formula renderer uses, so that a formula past its deadline ends its thread, as it ends
// the page's worker.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

// Not new URL(…, import.meta.url), which Vite takes for an asset of the page.
const THREAD = path.join(path.dirname(fileURLToPath(import.meta.url)), 'formula-worker-thread.mjs');

export function nodeFormulaWorker() {
  // A page's worker runs on a stack of about 1 MB; a thread's default is larger.
  const thread = new Worker(THREAD, { resourceLimits: { stackSizeMb: 1 } });
  const listeners = { message: [], error: [] };
  thread.on('message', (data) => listeners.message.forEach((listener) => listener({ data })));
  thread.on('error', (error) => listeners.error.forEach((listener) => listener({ message: String(error) })));
  return {
    postMessage: (message) => thread.postMessage(message),
    addEventListener: (type, listener) => listeners[type]?.push(listener),
    terminate: () => void thread.terminate(),
  };
}
