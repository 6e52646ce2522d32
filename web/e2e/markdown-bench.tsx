// A page of the browser tests' own build only: one AI generation as the panel shows it, in a card of the
// panel's width, with timers for what the markdown benchmark measures.
import '../shell/theme.css';

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

import { GenerationBlock } from '../library/ai/generation-block';
import { HOSTILE_ANSWERS, ordinaryAnswer } from '../test/ai-answers';
import { painted, until } from './bench-frames';

declare global {
  interface Window {
    __markdownBench: typeof bench;
  }
}

const ANSWERS: Record<string, string> = { ...HOSTILE_ANSWERS, 'ordinary answer': ordinaryAnswer(45) };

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
      />,
    ),
  );

const bench = {
  names: Object.keys(ANSWERS),
  sizes: Object.fromEntries(Object.entries(ANSWERS).map(([name, text]) => [name, text.length])),

  /** The renderer's module loaded, as after the first AI text the panel showed. */
  async load(): Promise<void> {
    show('Loading **the renderer**.', false);
    await until('markdown', () => card.querySelector('.prose strong') !== null);
    await painted();
  },

  /** From handing the block its text to the first paint with the text shown. */
  async render(name: string): Promise<number> {
    show('', false);
    await painted();
    const started = performance.now();
    show(ANSWERS[name] as string, false);
    await painted();
    return performance.now() - started;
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
