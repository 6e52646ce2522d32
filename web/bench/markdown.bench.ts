// AI texts in the markdown renderer, in the system Chromium: the shapes that once held the page for seconds to
// minutes, and a long ordinary answer, each from handing its generation block the text to the first paint; each
// block's re-render for another reason than its text; and the same text put into the card as plain text, for
// what layout alone costs. Prints plain lines; asserts nothing about the figures. A render that holds the page
// past the bound is stopped and reported as such.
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

async function series(which: Measure, name: string): Promise<string> {
  const figures: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const figure = await timed(which, name, run);
    if (figure === null) return `over ${BOUND_MS / 1000} s (stopped)`;
    figures.push(figure);
  }
  return `${ms(median(figures))} (median of ${RUNS})`;
}

it('measures AI texts in the renderer', async () => {
  const { names, sizes } = await page.evaluate(() => ({ names: window.__markdownBench.names, sizes: window.__markdownBench.sizes }));
  const lines: string[] = [];
  for (const name of names) {
    const render = await series('render', name);
    // The block must be on show to be re-rendered; a render past the bound leaves none.
    const rerender = render.startsWith('over') ? 'not measured' : await series('rerender', name);
    const plain = await series('plain', name);
    lines.push(`${name} (${((sizes[name] as number) / 1000).toFixed(1)} KB): render ${render}; re-render ${rerender}; as plain text ${plain}`);
  }
  console.log(lines.map((line) => `markdown bench: ${line}`).join('\n'));
});
