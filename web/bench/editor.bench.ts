// The editor with a transcript of 10,000 timed segments: its load to the first paint with every chip, against
// the same text in plain paragraphs of the same page; its save; and the PDF and DOCX export of the text.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, inject, it } from 'vitest';

import { launchBrowser, serveFolder, type Browser, type StaticServer } from '../e2e/harness';

const RUNS = 5;
let pages: StaticServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  pages = await serveFolder(inject('dist'));
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${pages.origin}/e2e/editor-bench.html`);
  await page.waitForFunction(() => window.__editorBench !== undefined);
});

afterAll(async () => {
  await browser?.close();
  await pages?.stop();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const ms = (value: number) => `${value.toFixed(0)} ms`;

async function times(name: 'plainDom' | 'editorLoad' | 'save' | 'pdf' | 'docx', runs = RUNS): Promise<number[]> {
  const results: number[] = [];
  for (let run = 0; run < runs; run++) results.push(await page.evaluate(([which, i]) => window.__editorBench[which](i as number), [name, run] as const));
  return results;
}

it('measures the editor with 10,000 segments', async () => {
  const plain = await times('plainDom');
  await page.evaluate(() => window.__editorBench.mountEditor());
  const load = await times('editorLoad');
  const save = await times('save');
  const [firstPdf, ...pdf] = await times('pdf', RUNS + 1);
  const docx = await times('docx');
  const ratio = median(load) / median(plain);
  const lines = [
    `editor load, 10,000 segments: ${ms(median(load))} (median of ${RUNS}); plain DOM: ${ms(median(plain))}; ratio ${ratio.toFixed(2)} (goal: within 1.5)`,
    `save: ${ms(median(save))}`,
    `PDF export: ${ms(median(pdf))} (the first, with the font's fetch: ${ms(firstPdf as number)})`,
    `DOCX export: ${ms(median(docx))}`,
  ];
  console.log(lines.map((line) => `editor bench: ${line}`).join('\n'));
});
