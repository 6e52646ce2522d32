export function nodeFormulaWorker(): Worker;
