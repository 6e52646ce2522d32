// A page of the browser tests' own build only: one AI generation as the panel shows it, in a card of the
// panel's width, with timers for what the markdown benchmark measures.
import '../shell/theme.css';

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

import { GenerationBlock } from '../library/ai/generation-block';
import { HOSTILE_ANSWERS, HOSTILE_FORMULAS, ordinaryAnswer } from '../test/ai-answers';
import { COSTLY_FORMULA_ANSWERS, ordinaryFormulasAtBudget } from '../test/formula-answers.mjs';
import { longestHold, resetHeartbeat } from '../test/page-timing.mjs';
import { painted, until } from './bench-frames';

declare global {
  interface Window {
    __markdownBench: typeof bench;
  }
}

/** An ordinary formula as long as the given one, of the given terms over and over. */
function ordinaryFormulaLike(formula: string, term = '\\frac{a_1}{b} + \\sqrt{x^2} - '): string {
  const terms = term.repeat(Math.ceil(formula.length / term.length));
  const cut = terms.slice(0, terms.lastIndexOf(term, formula.length - term.length));
  return cut + 'x'.repeat(formula.length - cut.length);
}

// A long formula gets a block of its own: a thousand commands are more marks than the markdown budget lets one
// paragraph have, and the block's fence counts none.
const inSentence = (formula: string) =>
  formula.length > 1_000
    ? `Before the formula \\(x^2\\), then:\n\n\\[\n${formula}\n\\]\n\nand after it.`
    : `Before the formula \\(x^2\\), then \\(${formula}\\), and after it.`;
// Each hostile formula, and an ordinary one of its length.
const FORMULAS: Record<string, [string, string]> = Object.fromEntries(
  Object.entries(HOSTILE_FORMULAS).map(([name, formula]) => [name, [formula, ordinaryFormulaLike(formula)]]),
);
const TWINS = Object.fromEntries(Object.keys(FORMULAS).map((name) => [`formula: ${name}`, `ordinary formula as long as: ${name}`]));

const COSTLIEST_ORDINARY = 'the costliest ordinary text: 75 ordinary formulas, the whole formula budget';
const COSTLY_SHAPES = Object.fromEntries(Object.entries(COSTLY_FORMULA_ANSWERS).map(([name, text]) => [`formula shape: ${name}`, text]));

const ANSWERS: Record<string, string> = {
  ...HOSTILE_ANSWERS,
  'ordinary answer': ordinaryAnswer(45),
  [COSTLIEST_ORDINARY]: ordinaryFormulasAtBudget(),
  ...COSTLY_SHAPES,
  ...Object.fromEntries(
    Object.entries(FORMULAS).flatMap(([name, [formula, ordinary]]) => [
      [`formula: ${name}`, inSentence(formula)],
      [`ordinary formula as long as: ${name}`, inSentence(ordinary)],
    ]),
  ),
};

const card = document.getElementById('root') as HTMLElement;
card.className = 'w-[560px] p-2 text-foreground';
const root = createRoot(card);

const noop = () => {};
const show = (summary: string, summaryCopied: boolean) =>
  flushSync(() =>
    root.render(
      <GenerationBlock
        generation={{ id: 'bench', summary, key_timestamps: [], generated_at: '2026-01-01T00:00:00.000Z', language: 'en', conversations: [] }}
        index={0}
        player={null}
        summaryCopied={summaryCopied}
        copiedAnswers={new Set()}
        onCopySummary={noop}
        onCopyAnswer={noop}
        onAnswerFormatted={noop}
      />,
    ),
  );

/** What a text's render measured: the longest hold of the page, the time until it showed whole, its markup. */
export interface Rendered {
  held: number;
  shown: number;
  markup: number;
}

const bench = {
  names: Object.keys(ANSWERS),
  /** A hostile formula's answer, and the answer of an ordinary formula of the same length beside which it is read. */
  twins: TWINS,
  /** The answers of costly formula shapes, read beside the costliest ordinary text. */
  costly: { shapes: Object.keys(COSTLY_SHAPES), ordinary: COSTLIEST_ORDINARY },
  sizes: Object.fromEntries(Object.entries(ANSWERS).map(([name, text]) => [name, text.length])),

  /** The renderer's module loaded, as after the first AI text the panel showed. */
  async load(): Promise<void> {
    show('Loading **the renderer**.', false);
    await until('markdown', () => card.querySelector('.prose strong') !== null);
    await painted();
  },

  /**
   * From handing the block its text until it shows whole, its formulas with it, and painted: the longest the
   * page's thread was held meanwhile, as a heartbeat notes it, the time, and the block's markup.
   */
  async render(name: string): Promise<Rendered> {
    show('', false);
    await painted();
    resetHeartbeat();
    const started = performance.now();
    show(ANSWERS[name] as string, false);
    await until('markdown', () => card.querySelector('[data-markdown="pending"]') === null);
    const held = await longestHold();
    return { held, shown: performance.now() - started, markup: card.innerHTML.length };
  },

  /** The same text as plain text in the same card, for what the page's layout alone costs. */
  async plain(name: string): Promise<number> {
    show('', false);
    await painted();
    const started = performance.now();
    flushSync(() => root.render(<div className="whitespace-pre-wrap text-sm">{ANSWERS[name]}</div>));
    await painted();
    return performance.now() - started;
  },

  /** A re-render of the shown block for another reason than its text (here, its copy button's mark). */
  async rerender(name: string, run: number): Promise<number> {
    const started = performance.now();
    show(ANSWERS[name] as string, run % 2 === 1);
    await painted();
    return performance.now() - started;
  },
};

window.__markdownBench = bench;
