// AI texts in the markdown renderer, in the system Chromium: the shapes that once held the page for seconds to
// minutes, a long ordinary answer, answers with a formula that expands or sizes without bound, each beside an
// answer with an ordinary formula of the same length, and answers of costly formula shapes beside the costliest
// ordinary text the formula budgets let through. Each from handing its generation block the text until it shows
// whole: the longest hold of the page meanwhile, the time, the markup; each block's re-render for another reason
// than its text; and the same text put into the card as plain text, for what layout alone costs. Prints plain
// lines; asserts nothing about the figures. A render that holds the page past the bound is stopped and reported
// as such.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, inject, it } from 'vitest';

import { launchBrowser, serveFolder, type Browser, type StaticServer } from '../e2e/harness';
import type { Rendered } from '../e2e/markdown-bench';

const RUNS = 5;
const BOUND_MS = 30_000;
let pages: StaticServer;
let browser: Browser;
let page: Page;

async function openPage(): Promise<void> {
  page = await browser.context.newPage();
  await page.goto(`${pages.origin}/e2e/markdown-bench.html`);
  await page.waitForFunction(() => window.__markdownBench !== undefined);
  await page.evaluate(() => window.__markdownBench.load());
}

beforeAll(async () => {
  pages = await serveFolder(inject('dist'));
  browser = await launchBrowser();
  await openPage();
});

afterAll(async () => {
  await browser?.close();
  await pages?.stop();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const ms = (value: number) => `${value.toFixed(1)} ms`;
const kb = (characters: number) => `${(characters / 1000).toFixed(1)} KB`;

/** The figure, or null once it passed the bound; the page is then replaced, since its script is still busy. */
async function timed<T>(measure: () => Promise<T>): Promise<T | null> {
  let timer: NodeJS.Timeout | undefined;
  const bound = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), BOUND_MS)));
  const figure = await Promise.race([measure(), bound]);
  clearTimeout(timer);
  if (figure === null) {
    await page.close({ runBeforeUnload: false });
    await openPage();
  }
  return figure;
}

/** The runs' figures, or null once a run passed the bound. */
async function series<T>(measure: (run: number) => Promise<T>): Promise<T[] | null> {
  const figures: T[] = [];
  for (let run = 0; run < RUNS; run++) {
    const figure = await timed(() => measure(run));
    if (figure === null) return null;
    figures.push(figure);
  }
  return figures;
}

const stopped = `over ${BOUND_MS / 1000} s (stopped)`;
const shown = (figures: number[] | null) => (figures === null ? stopped : `${ms(median(figures))} (median of ${RUNS})`);
/** A render's medians: the page's longest hold, the time until the text showed whole, its markup. */
const medians = (figures: Rendered[]) => ({
  held: median(figures.map(({ held }) => held)),
  shown: median(figures.map((figure) => figure.shown)),
  markup: median(figures.map(({ markup }) => markup)),
});
const times = (part: number | undefined, whole: number | undefined) =>
  part === undefined || whole === undefined ? 'not measured' : `${(part / whole).toFixed(2)} times`;

it('measures AI texts in the renderer', async () => {
  const { names, sizes, twins, costly } = await page.evaluate(() => {
    const { names, sizes, twins, costly } = window.__markdownBench;
    return { names, sizes, twins, costly };
  });
  const lines: string[] = [];
  const renders = new Map<string, ReturnType<typeof medians>>();
  for (const name of names) {
    const figures = await series(() => page.evaluate((text) => window.__markdownBench.render(text), name));
    const render = figures && medians(figures);
    if (render) renders.set(name, render);
    // The block must be on show to be re-rendered; a render past the bound leaves none.
    const rerender =
      render === null ? 'not measured' : shown(await series((run) => page.evaluate(([text, r]) => window.__markdownBench.rerender(text, r), [name, run] as const)));
    const plain = shown(await series(() => page.evaluate((text) => window.__markdownBench.plain(text), name)));
    const rendered = render
      ? `held the page ${ms(render.held)} at most, shown whole in ${ms(render.shown)}, ${kb(render.markup)} of markup (medians of ${RUNS})`
      : stopped;
    lines.push(`${name} (${kb(sizes[name] as number)}): ${rendered}; re-render ${rerender}; as plain text ${plain}`);
  }
  // A formula against an ordinary one of the same length, in the same sentence.
  for (const [name, twin] of Object.entries(twins)) {
    lines.push(`${name}, against an ordinary formula of its length: held ${times(renders.get(name)?.held, renders.get(twin)?.held)}`);
  }
  // The costly formula shapes against the costliest text the formula budgets let through; a shape stopped at
  // the bound is the worst.
  const ordinary = renders.get(costly.ordinary);
  const figureOf = (shape: string, measure: 'held' | 'markup') => renders.get(shape)?.[measure] ?? Infinity;
  for (const [measure, unit] of [['held', ms], ['markup', kb]] as const) {
    const worst = costly.shapes.reduce((found, shape) => (figureOf(shape, measure) > figureOf(found, measure) ? shape : found));
    const ratio = ordinary ? times(renders.get(worst)?.[measure], ordinary[measure]) : 'not measured';
    lines.push(`the worst formula shape by ${measure === 'held' ? 'hold' : 'markup'} (${worst}): ${ratio} the costliest ordinary text's ${ordinary ? unit(ordinary[measure]) : ''}`);
  }
  console.log(lines.map((line) => `markdown bench: ${line}`).join('\n'));
});
