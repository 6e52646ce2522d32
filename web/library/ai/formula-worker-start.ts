// Starts the formula worker, a script of the build's own. Tests put a worker of their own in its place.
export const startFormulaWorker = (): Worker => new Worker(new URL('./formula.worker.ts', import.meta.url), { type: 'module' });
