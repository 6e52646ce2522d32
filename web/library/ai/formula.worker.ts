// The formula worker: KaTeX, off the page's thread.
import { serveFormulas, type FormulaScope } from './formula-katex';

serveFormulas(self as unknown as FormulaScope);
