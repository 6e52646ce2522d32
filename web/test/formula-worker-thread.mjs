// The formula worker as a Node worker thread (node-formula-worker.mjs starts it): the worker's own module,
// loaded through Vite's module runner, since it is TypeScript.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parentPort } from 'node:worker_threads';

import { runnerImport } from 'vite';

// KaTeX warns on the console about characters it has no metrics for.
console.warn = () => {};

const web = fileURLToPath(new URL('..', import.meta.url));
const { module } = await runnerImport(path.join(web, 'library/ai/formula-katex.ts'), { configFile: false, root: web, logLevel: 'error' });
module.serveFormulas({
  postMessage: (answer) => parentPort.postMessage(answer),
  addEventListener: (_type, listener) => parentPort.on('message', (data) => listener({ data })),
});
