// The formula worker's side: KaTeX's markup of each formula it is sent, one at a time, in the order sent. It
// runs in a worker (formula.worker.ts), never on the page's thread; the page bounds it from outside
// (formula-worker.ts) and checks what it answers before showing it (formula-check.ts).
import katex from 'katex';

import { KATEX_OPTIONS } from './formula-options';

export interface FormulaRequest {
  id: number;
  source: string;
  displayMode: boolean;
}

/** `ready` once the worker takes requests; then one answer per request, its markup null when KaTeX threw. */
export type FormulaAnswer = { ready: true } | { id: number; markup: string | null };

/** The side of a message channel that the worker holds. */
export interface FormulaScope {
  postMessage(answer: FormulaAnswer): void;
  addEventListener(type: 'message', listener: (event: { data: FormulaRequest }) => void): void;
}

/** KaTeX's markup of one formula; null when KaTeX throws for all its options (a stack too deep, say). */
export function formulaMarkup(source: string, displayMode: boolean): string | null {
  try {
    return katex.renderToString(source, { ...KATEX_OPTIONS, displayMode });
  } catch {
    return null;
  }
}

/** Answers every request that reaches the scope with the formula's markup. */
export function serveFormulas(scope: FormulaScope): void {
  scope.addEventListener('message', ({ data }) => {
    scope.postMessage({ id: data.id, markup: formulaMarkup(String(data.source), data.displayMode === true) });
  });
  scope.postMessage({ ready: true });
}
