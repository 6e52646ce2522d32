// The recordings list with 2,000 transcripts on the service and 200 local recordings, in the system Chromium:
// how long from the first page's reply to the rendered list, and what one silent refresh costs once every page
// is listed. Prints plain lines; asserts nothing about the figures.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, inject, it } from 'vitest';

import { launchBrowser, openWithFakeHost, serveFolder, type Browser, type StaticServer } from '../e2e/harness';

const origin = inject('serviceOrigin');
const TRANSCRIPTS = 2000;
const LOCAL = 200;
const REFRESHES = 5;
const LOADS = 5;

let pages: StaticServer;
let browser: Browser;

beforeAll(async () => {
  pages = await serveFolder(inject('dist'));
  browser = await launchBrowser();
  await fetch(`${origin}/__control/reset`, { method: 'POST' });
  const seeded = await fetch(`${origin}/__control/transcripts`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ plan: 'kite', count: TRANSCRIPTS, template: { audio: false, duration: 0.5 } }),
  });
  if (!seeded.ok) throw new Error(`seeding: ${seeded.status}`);
});

afterAll(async () => {
  await browser?.close();
  await pages?.stop();
});

/** Resolves at the frame after the condition first holds, with that moment's page time. */
function settledWhen(page: Page, condition: string): Promise<number> {
  return page.evaluate(
    (source) =>
      new Promise<number>((resolve) => {
        const holds = new Function(`return (${source});`) as () => boolean;
        const check = () => (holds() ? requestAnimationFrame(() => resolve(performance.now())) : requestAnimationFrame(check));
        check();
      }),
    condition,
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const ms = (value: number) => `${value.toFixed(1)} ms`;

it('lists 2,000 transcripts and 200 local recordings', async () => {
  const now = Date.now();
  const files = Array.from({ length: LOCAL }, (_, i) => ({
    id: `local-${i}.mp3`,
    filename: `local-${i}.mp3`,
    size: 480_000,
    created_at: new Date(now - i * 90_000).toISOString(),
    local_path: `/home/me/.local/share/Quellary/recordings/local-${i}.mp3`,
  }));
  const map = Object.fromEntries(files.map((file) => [file.filename, { status: 'saved_locally' }]));
  const page = await openWithFakeHost(browser.context, 'about:blank', { answers: { get_recordings: { value: files } } });
  await page.addInitScript(`localStorage.setItem('quellary_local_recordings', ${JSON.stringify(JSON.stringify(map))})`);
  await page.goto(`${pages.origin}/e2e/library-sample.html?plan=kite`);

  const store = 'window.__LIBRARY_SAMPLE__.store.getState()';
  const firstLoads: number[] = [];
  for (let i = 0; i < LOADS; i += 1) {
    if (i > 0) await page.reload();
    const rendered = await settledWhen(page, `${store}.isLoading === false && document.querySelector('[data-recording-id]') !== null`);
    firstLoads.push(rendered - (await page.evaluate(() => window.__LIBRARY_SAMPLE__?.listReplies[0] ?? Number.NaN)));
  }
  console.log(
    `list bench: first page (50 of ${TRANSCRIPTS} transcripts) and ${LOCAL} local recordings: ${ms(median(firstLoads))} from the reply to the rendered list (median of ${LOADS})`,
  );

  // Every page, by scrolling to the end until the service has no more.
  while (await page.evaluate(() => window.__LIBRARY_SAMPLE__?.store.getState().hasMore)) {
    const before = await page.evaluate(() => window.__LIBRARY_SAMPLE__?.listReplies.length ?? 0);
    // From just above the end, so that there is always a scroll to the end to report.
    await page.getByTestId('recordings-scroll').evaluate((list) => {
      list.scrollTo(0, list.scrollHeight - list.clientHeight - 1);
      requestAnimationFrame(() => list.scrollTo(0, list.scrollHeight));
    });
    await page
      .waitForFunction(
        (count) => (window.__LIBRARY_SAMPLE__?.listReplies.length ?? 0) > count && !window.__LIBRARY_SAMPLE__?.store.getState().isLoadingMore,
        before,
        { timeout: 10_000 },
      )
      .catch(() => undefined);
  }
  const listed = await page.evaluate(() => window.__LIBRARY_SAMPLE__?.store.getState().recordings.length);
  if (listed !== TRANSCRIPTS + LOCAL) throw new Error(`listed ${listed} entries`);

  const totals: number[] = [];
  const afterReply: number[] = [];
  const refresh = page.getByTitle('Refresh recordings');
  for (let i = 0; i < REFRESHES; i += 1) {
    const replies = await page.evaluate(() => window.__LIBRARY_SAMPLE__?.listReplies.length ?? 0);
    const start = await page.evaluate(() => performance.now());
    await refresh.click();
    const done = await settledWhen(page, `window.__LIBRARY_SAMPLE__.listReplies.length > ${replies} && !document.querySelector('[title="Refresh recordings"]').disabled`);
    const reply = await page.evaluate((n) => window.__LIBRARY_SAMPLE__?.listReplies[n] ?? Number.NaN, replies);
    totals.push(done - start);
    afterReply.push(done - reply);
  }
  console.log(
    `list bench: one silent refresh with ${listed} entries listed: ${ms(median(totals))} from the click (median of ${REFRESHES}), ${ms(median(afterReply))} of it after the reply`,
  );
});
