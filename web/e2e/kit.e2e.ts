import path from 'node:path';

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { ARTIFACTS, settle, stageForFile } from './harness';

const stage = stageForFile();
let page: Page;

beforeAll(async () => {
  page = await stage.browser.context.newPage();
  await page.goto(`${stage.pages.origin}/e2e/kit-sample.html`);
  await page.waitForSelector('[role=dialog]');
});

describe('the overlays in a browser', () => {
  it('open a select list over its dialog, exactly as wide as its trigger', async () => {
    await page.click('#category');
    const list = page.locator('[role=listbox]');
    await list.waitFor();
    await settle(page);
    const trigger = await page.locator('#category').boundingBox();
    const box = await list.boundingBox();
    expect(box?.width).toBe(trigger?.width);
    // The point in the middle of the list belongs to the list, not to the dialog under it.
    const topmost = await page.evaluate(({ x, y }) => Boolean(document.elementFromPoint(x, y)?.closest('[role=listbox]')), {
      x: (box?.x ?? 0) + (box?.width ?? 0) / 2,
      y: (box?.y ?? 0) + (box?.height ?? 0) / 2,
    });
    expect(topmost).toBe(true);
    await page.screenshot({ path: path.join(ARTIFACTS, 'select-over-dialog.png') });
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'detached' });
  });

  it.each([
    [1280, 'in a row, right-aligned', (cancel: Box, send: Box) => cancel.y === send.y && cancel.x < send.x],
    [600, 'stacked, the last on top', (cancel: Box, send: Box) => send.y < cancel.y && send.width === cancel.width],
  ])('lay the dialog footer out at %d px %s', async (width, _how, holds) => {
    await page.setViewportSize({ width, height: 800 });
    const cancel = await page.getByRole('button', { name: 'Cancel' }).boundingBox();
    const send = await page.getByRole('button', { name: 'Send Request' }).boundingBox();
    expect(cancel && send && holds(cancel, send)).toBe(true);
  });
});

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
