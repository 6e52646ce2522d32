// The signed-in dashboard as it is drawn, in the system Chromium against the local service and the fake host, at
// 1280 x 800 and at the smallest window the program allows (1040 x 784): the list's badges by the capture card's
// width, the transcript card's tab strip with its header colour, the editor's toolbar, an AI answer whose inline
// formula must not break and whose inline code has no backticks, and the balance card's time left. Screenshots
// of each are kept.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';

import type { FakeHostScript } from '../platform/fake-host';
import { keepShot, openWithFakeHost, serviceControl, stageForFile } from './harness';

const origin = inject('serviceOrigin');
const stage = stageForFile();
const control = serviceControl(origin).call;
let page: Page;

const HOST: FakeHostScript = {
  answers: {
    'plugin:updater|check': { value: null },
    'plugin:window|is_maximized': { value: false },
    get_recordings: { value: [] },
  },
  secrets: { desktop_session_token: 'local-token-kite' },
};
const USER = { userId: 'user-kite', email: 'kite@quellary.test', name: null, image: null, plan: 'kite' };
const SIZES = [
  { width: 1280, height: 800, card: 461 },
  { width: 1040, height: 784, card: 389 },
] as const;

const secondsAgo = (s: number) => new Date(Date.now() - s * 1000).toISOString();
// 1 h 35.5 m: more than the card's value column holds on one line in the smallest window.
const MINUTES = 95.5;
const ANSWER =
  'The spread of the results is \\( \\sigma^2 = \\frac{1}{n} \\sum_{i=1}^{n} (x_i - \\bar{x})^2 + \\alpha \\beta \\gamma \\delta \\)' +
  ' over the `weekly` runs, and the mean stays near \\( \\mu \\).';

/** Whether every character of `text` inside `element` lies on one line. */
const onOneLine = (element: Locator, text: string) =>
  element.evaluate((root, wanted) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let all = '';
    const nodes: Array<{ node: Text; start: number }> = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push({ node: node as Text, start: all.length });
      all += node.textContent ?? '';
    }
    const from = all.indexOf(wanted);
    if (from < 0) return `"${wanted}" not in "${all}"`;
    const tops = new Set<number>();
    for (let at = from; at < from + wanted.length; at++) {
      const holder = [...nodes].reverse().find((entry) => entry.start <= at)!;
      const range = document.createRange();
      range.setStart(holder.node, at - holder.start);
      range.setEnd(holder.node, at - holder.start + 1);
      const rect = range.getBoundingClientRect();
      if (rect.width > 0) tops.add(Math.round(rect.top));
    }
    return tops.size;
  }, text);

beforeAll(async () => {
  await control('POST', '/__control/reset');
  await control('PATCH', '/__control', {
    jobs: { queuedMs: 0, processingMs: 0 },
    aiJobs: { queuedMs: 0, runningMs: 0 },
    ai: { answer: ANSWER },
    balances: { kite: { transcription_minutes_remaining: MINUTES } },
  });
  await control('POST', '/__control/transcripts', {
    plan: 'kite',
    transcripts: [
      {
        filename: 'Weekly review.mp3',
        transcript_text: 'Speaker 1:\nGood morning, this is the weekly review of the numbers.\n\nSpeaker 2:\nThank you, the numbers are good.',
        created_at: secondsAgo(60),
        duration: 0.2,
      },
      { filename: 'Failed upload.mp3', status: 'pending_upload', error_code: 'upload_failed_storage', audio: false, created_at: secondsAgo(120) },
      { filename: 'No speech.mp3', transcript_text: '[Transcription failed]', created_at: secondsAgo(180), duration: 0.1 },
    ],
  });
  page = await openWithFakeHost(stage.browser.context, 'about:blank', HOST);
  await page.addInitScript(`
    if (!sessionStorage.getItem('e2e-started')) {
      sessionStorage.setItem('e2e-started', '1');
      localStorage.clear();
      localStorage.setItem('desktop_user', ${JSON.stringify(JSON.stringify(USER))});
    }`);
  await page.setViewportSize({ width: SIZES[0].width, height: SIZES[0].height });
  await page.goto(`${stage.pages.origin}/`);
  await page.locator('[data-recording-id]').first().waitFor();
  await page.locator('[data-recording-id]', { hasText: 'Weekly review' }).click();
  await page.getByText('Good morning, this is the weekly review', { exact: false }).waitFor();
});
afterAll(async () => {
  await page?.close();
});

describe.each(SIZES)('the dashboard at $width x $height', ({ width, height, card }) => {
  it('shows the list with the badges that its card has room for', async () => {
    await page.setViewportSize({ width, height });
    const capture = page.locator('[data-view="recordings-list"]').locator('xpath=ancestor::*[contains(@class, "@container")][1]');
    expect(await capture.evaluate((el) => el.getBoundingClientRect().width)).toBe(card);
    const badges = await page.locator('[data-badge]').evaluateAll((all) => all.map((badge) => (badge as HTMLElement).innerText.trim()));
    expect(badges).toEqual(card >= 448 ? ['Transcribed', 'Upload Failed', 'Transcription Failed'] : ['', 'Failed', 'Failed']);
    await keepShot(page, `dashboard-list-${width}x${height}`);
  });

  it('shows the transcript card’s tabs over its header colour, and the editor’s toolbar', async () => {
    await page.setViewportSize({ width, height });
    await page.getByRole('tab', { name: 'Editor' }).click();
    const tint = await page.locator('[role="tablist"] [data-header-color]').first().evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(tint).toBe('rgba(255, 255, 255, 0.1)');
    await page.getByText('Translate to').waitFor();
    const toolbar = page.locator('[data-view="transcript-editor"] > div').first();
    await keepShot(page, `dashboard-editor-${width}x${height}`);
    // The card is narrower than 610 px at both sizes: the toolbar's two groups stack and fill its width.
    const rows = await toolbar.evaluate((el) => [...el.children].map((child) => Math.round(child.getBoundingClientRect().top)));
    expect(new Set(rows).size).toBe(2);
  });

  it('shows the time left with each number beside its unit', async () => {
    await page.setViewportSize({ width, height });
    const value = page.locator('aside').getByText('Time left').locator('xpath=..').locator('.font-bold');
    await expect.poll(() => value.innerText()).toContain('m');
    expect(await value.innerText()).toBe('1\u2009h 35.5\u2009m');
    expect(await onOneLine(value, '1\u2009h')).toBe(1);
    expect(await onOneLine(value, '35.5\u2009m')).toBe(1);
    await keepShot(page, `dashboard-balance-${width}x${height}`);
  });

  it('shows an AI answer whose inline formula stays whole and whose inline code has no backticks', async () => {
    await page.setViewportSize({ width, height });
    await page.getByRole('tab', { name: 'AI (Summarize & Ask)' }).click();
    // The first time a summary is made and asked about; later the panel shows them again from the service.
    const generate = page.getByRole('button', { name: 'Generate' });
    await Promise.race([generate.waitFor(), page.locator('[data-bubble="answer"]').first().waitFor()]);
    if (await generate.isVisible()) {
      await generate.click();
      await page.locator('[data-card="summary"] .katex').first().waitFor();
      await page.getByRole('textbox', { name: 'Question' }).fill('How spread are the results?');
      await page.getByRole('textbox', { name: 'Question' }).press('Enter');
    }
    const answer = page.locator('[data-bubble="answer"]').last();
    await answer.locator('.katex').first().waitFor();
    const formula = answer.locator('.katex').first();
    // An inline element that wraps has one box per line.
    expect(await formula.evaluate((el) => el.getClientRects().length)).toBe(1);
    const code = answer.locator('code').first();
    expect(await code.innerText()).toBe('weekly');
    expect(await code.evaluate((el) => [getComputedStyle(el, '::before').content, getComputedStyle(el, '::after').content])).toEqual([
      'none',
      'none',
    ]);
    await answer.scrollIntoViewIfNeeded();
    await keepShot(page, `dashboard-ai-answer-${width}x${height}`);
  });
});
