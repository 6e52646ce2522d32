import path from 'node:path';

import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, inject, it } from 'vitest';

import { ARTIFACTS, serviceControl, settle, signedInPage, stageForFile } from './harness';

const origin = inject('serviceOrigin');
const stage = stageForFile();

beforeEach(() => serviceControl(origin).reset());

/** The sample page, signed in as a fixture account of the local service. */
async function sampleOf(account: string, query: string): Promise<Page> {
  const plan = account.split('-')[0] as string;
  const user = { userId: `user-${account}`, email: `${account}@quellary.test`, name: null, image: null, plan };
  return signedInPage(stage.browser, `${stage.pages.origin}/e2e/capture-sample.html?${query}`, user, `local-token-${account}`);
}

async function optionsOf(account: string, card?: number): Promise<Page> {
  const page = await sampleOf(account, `show=options${card ? `&card=${card}` : ''}`);
  await page.getByRole('heading', { name: 'Result', exact: true }).waitFor();
  await settle(page);
  return page;
}

const formatLabels = (page: Page) =>
  page.locator('[data-options-row] [aria-pressed]').evaluateAll((buttons) => buttons.map((b) => b.textContent));

/** Opens the language select and gives the labels its menu lists. */
async function menuLabels(page: Page): Promise<string[]> {
  if (!(await page.locator('.rs__menu').isVisible())) await page.locator('.rs__control').click();
  await page.locator('.rs__menu').waitFor();
  return page.locator('.rs__option').allTextContents();
}

describe('the options row in a browser', () => {
  it('lays the row out beside the capture area in a wide card, and fits the switch to a narrow one', async () => {
    const wide = await optionsOf('kite');
    expect(await formatLabels(wide)).toEqual(['Text Only', '+ Timecodes']);
    const [options, capture] = await Promise.all([
      wide.locator('[data-options-row]').boundingBox(),
      wide.locator('[data-card] .border-dashed').boundingBox(),
    ]);
    expect(options && capture && options.x + options.width <= capture.x && Math.abs(options.y - capture.y) < 1).toBe(true);
    await wide.screenshot({ path: path.join(ARTIFACTS, 'capture-options-wide.png') });

    for (const [card, labels] of [
      [520, ['Text Only', '+ Timecodes']],
      [190, ['Text', 'Timecodes']],
    ] as const) {
      const narrow = await optionsOf('kite', card);
      const [row, area] = await Promise.all([
        narrow.locator('[data-options-row]').boundingBox(),
        narrow.locator('[data-card] .border-dashed').boundingBox(),
      ]);
      expect(row && area && row.y >= area.y + area.height).toBe(true);
      expect(await formatLabels(narrow)).toEqual(labels);
      await narrow.screenshot({ path: path.join(ARTIFACTS, `capture-options-${card}px.png`) });
      await narrow.close();
    }
    await wide.close();
  });

  it('keeps the switch, the speaker box and auto-open in local storage', async () => {
    const page = await optionsOf('heron');
    await page.getByRole('button', { name: /Timecodes/ }).click();
    await page.getByRole('checkbox', { name: 'Detect speakers' }).click();
    await page.getByRole('checkbox', { name: 'Auto-open' }).click();
    expect(await page.evaluate(() => [localStorage.getItem('outputFormat'), localStorage.getItem('enableDiarization'), localStorage.getItem('autoOpen')])).toEqual([
      'timestamps',
      'true',
      'false',
    ]);
    expect(await page.getByRole('checkbox', { name: 'Detect speakers' }).getAttribute('aria-checked')).toBe('true');
    await page.close();
  });
});

describe('the language select in a browser', () => {
  it('lists the provider languages of the service on the top plan, searches them and keeps the pick', async () => {
    const page = await optionsOf('heron');
    // The list is the provider's once both the balance (the plan) and the service's answer are in.
    await expect.poll(() => menuLabels(page).then((labels) => labels.includes('Swiss German'))).toBe(true);
    const labels = await menuLabels(page);
    expect(labels.slice(0, 4)).toEqual(['Auto-detect', 'English', 'Spanish', 'French']);
    expect(labels).toContain('Swiss German');
    expect(labels).not.toContain('Cantonese');
    await page.screenshot({ path: path.join(ARTIFACTS, 'language-select-heron.png') });

    await page.keyboard.type('swiss');
    expect(await page.locator('.rs__option').allTextContents()).toEqual(['Swiss German']);
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.rs__single-value').textContent()).toBe('Swiss German');
    expect(await page.evaluate(() => localStorage.getItem('quellary-language-preference'))).toBe('gsw');
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem('quellary-provider-languages-v1') ?? '{}'));
    expect(cached.data).toContainEqual({ value: 'gsw', label: 'Swiss German' });

    await page.locator('.rs__control').click();
    await page.keyboard.type('zzzz');
    await expect.poll(() => page.locator('.rs__menu-notice--no-options').textContent()).toBe('No options');
    await page.close();
  });

  it('lists the built-in languages on the other plans, the stored pick restored', async () => {
    const page = await sampleOf('kite', 'show=options');
    await page.addInitScript(() => localStorage.setItem('quellary-language-preference', 'yue'));
    await page.reload();
    await page.getByRole('heading', { name: 'Result', exact: true }).waitFor();
    await expect.poll(() => page.locator('.rs__single-value').textContent()).toBe('Cantonese');
    const labels = await menuLabels(page);
    expect(labels).toHaveLength(101);
    expect([labels[0], labels[11], labels.at(-1)]).toEqual(['Auto-detect', 'Afrikaans', 'Cantonese']);
    await page.keyboard.type('portu');
    expect(await page.locator('.rs__option').allTextContents()).toEqual(['Portuguese']);
    await page.screenshot({ path: path.join(ARTIFACTS, 'language-select-search.png') });
    await page.close();
  });
});

describe('the insufficient-time paywall in a browser', () => {
  it.each([
    [
      'kite',
      'Not enough transcription time',
      ['This file is 90.0 minutes long, but you only have 30.0 minutes remaining this month.', 'Your limit will reset on', 'Top up your balance now:', '+5 hours'],
      [],
    ],
    [
      'wren-trial',
      'Trial time isn’t enough',
      ['The free trial includes only 3\u00a0transcription hours. You need 1\u00a0h\u00a030\u00a0min, but you only have 30\u00a0min remaining.', 'The full Wren plan gives 5\u00a0hours/month.'],
      ['Activate Wren plan'],
    ],
    [
      'plover',
      'Get more transcription time free for 7 days',
      ['You need 1 h 30 min, but you have only 30 min left.', 'Start a free 7\u2011day trial of Quellary plans'],
      ['Get free trial'],
    ],
  ])('words the shortfall for %s', async (account, title, texts, buttons) => {
    const page = await sampleOf(account, 'show=paywall&duration=90&remaining=30&file=talk.mp3');
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await settle(page);
    expect(await page.getByRole('heading').textContent()).toBe(title);
    const text = (await dialog.textContent()) ?? '';
    for (const part of texts) expect(text).toContain(part);
    for (const name of buttons) expect(await dialog.getByRole('button', { name }).isVisible()).toBe(true);
    await page.screenshot({ path: path.join(ARTIFACTS, `insufficient-time-${account}.png`) });
    await page.close();
  });
});
