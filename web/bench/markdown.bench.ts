// AI texts in the markdown renderer, in the system Chromium: the shapes that once held the page for seconds to
// minutes, a long ordinary answer, and answers with a formula that expands or sizes without bound, each beside
// an answer with an ordinary formula of the same length. Each from handing its generation block the text to the
// first paint; each block's re-render for another reason than its text; and the same text put into the card as
// plain text, for what layout alone costs. Prints plain lines; asserts nothing about the figures. A render that
// holds the page past the bound is stopped and reported as such.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, inject, it } from 'vitest';

import { launchBrowser, serveFolder, type Browser, type StaticServer } from '../e2e/harness';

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

type Measure = 'render' | 'rerender' | 'plain';

/** The figure, or null once it passed the bound; the page is then replaced, since its script is still busy. */
async function timed(which: Measure, name: string, run: number): Promise<number | null> {
  let timer: NodeJS.Timeout | undefined;
  const bound = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), BOUND_MS)));
  const figure = await Promise.race([page.evaluate(([w, n, r]) => window.__markdownBench[w](n, r), [which, name, run] as const), bound]);
  clearTimeout(timer);
  if (figure === null) {
    await page.close({ runBeforeUnload: false });
    await openPage();
  }
  return figure;
}

/** The median, or null once a run passed the bound. */
async function series(which: Measure, name: string): Promise<number | null> {
  const figures: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const figure = await timed(which, name, run);
    if (figure === null) return null;
    figures.push(figure);
  }
  return median(figures);
}

const shown = (figure: number | null) => (figure === null ? `over ${BOUND_MS / 1000} s (stopped)` : `${ms(figure)} (median of ${RUNS})`);

it('measures AI texts in the renderer', async () => {
  const { names, sizes, twins } = await page.evaluate(() => {
    const { names, sizes, twins } = window.__markdownBench;
    return { names, sizes, twins };
  });
  const lines: string[] = [];
  const renders = new Map<string, number | null>();
  for (const name of names) {
    const render = await series('render', name);
    renders.set(name, render);
    // The block must be on show to be re-rendered; a render past the bound leaves none.
    const rerender = render === null ? 'not measured' : shown(await series('rerender', name));
    const plain = shown(await series('plain', name));
    lines.push(`${name} (${((sizes[name] as number) / 1000).toFixed(1)} KB): render ${shown(render)}; re-render ${rerender}; as plain text ${plain}`);
  }
  // A formula against an ordinary one of the same length, in the same sentence.
  for (const [name, twin] of Object.entries(twins)) {
    const [hostile, ordinary] = [renders.get(name), renders.get(twin)];
    const ratio = hostile == null || ordinary == null ? 'not measured' : `${(hostile / ordinary).toFixed(2)} times`;
    lines.push(`${name}, against an ordinary formula of its length: render ${ratio}`);
  }
  console.log(lines.map((line) => `markdown bench: ${line}`).join('\n'));
});
