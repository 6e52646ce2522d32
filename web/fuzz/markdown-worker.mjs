// The markdown fuzz loop's worker: loads the renderer through Vite's module runner (it is TypeScript and JSX)
// and renders each text it is sent, answering with the time its thread was busy with it, the page's share of
// the work (the formulas' is the formula worker's), and the fault found, if any.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { parentPort } from 'node:worker_threads';

import { runnerImport } from 'vite';

// KaTeX warns on the console about characters it has no metrics for; the loop looks only for faults.
console.warn = () => {};

const web = fileURLToPath(new URL('..', import.meta.url));
const { module: target } = await runnerImport(path.join(web, 'fuzz/markdown-target.tsx'), { configFile: false, root: web, logLevel: 'error' });

parentPort.on('message', async (text) => {
  const started = performance.eventLoopUtilization();
  let fault;
  try {
    fault = (await target.renderAnswer(text)).fault;
  } catch (error) {
    fault = `an exception: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`;
  }
  parentPort.postMessage({ ms: performance.eventLoopUtilization(started).active, fault });
});
parentPort.postMessage({ ready: true });
