// The markdown fuzz loop's worker: loads the renderer through Vite's module runner (it is TypeScript and JSX)
// and renders each text it is sent, answering with the time taken and the fault found, if any.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parentPort } from 'node:worker_threads';

import { runnerImport } from 'vite';

// KaTeX warns on the console about characters it has no metrics for; the loop looks only for faults.
console.warn = () => {};

const web = fileURLToPath(new URL('..', import.meta.url));
const { module: target } = await runnerImport(path.join(web, 'fuzz/markdown-target.tsx'), { configFile: false, root: web, logLevel: 'error' });

parentPort.on('message', (text) => {
  const started = performance.now();
  let fault;
  try {
    fault = target.renderAnswer(text).fault;
  } catch (error) {
    fault = `an exception: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`;
  }
  parentPort.postMessage({ ms: performance.now() - started, fault });
});
parentPort.postMessage({ ready: true });
