import path from 'node:path';

import type { Locator, Page } from 'playwright-core';
import { beforeEach, describe, expect, inject, it } from 'vitest';

import { fakeHostSource } from '../platform/fake-host';
import { ARTIFACTS, serviceControl, settle, stageForFile } from './harness';

const origin = inject('serviceOrigin');
const KITE = { userId: 'user-kite', email: 'kite@quellary.test', name: 'Kai Kite', image: null, plan: 'kite' };
const MICROPHONES = [
  { id: '', name: 'Default Microphone' },
  { id: 'alsa_input.usb-headset', name: 'USB Headset Microphone' },
];

const stage = stageForFile();
const service = serviceControl(origin);

beforeEach(() => service.reset());

/** The real page, signed in as the kite account, with a host that lists two microphones. */
async function dashboardAt(size: { width: number; height: number }): Promise<Page> {
  const page = await stage.browser.context.newPage();
  await page.setViewportSize(size);
  await page.addInitScript((user) => localStorage.setItem('desktop_user', JSON.stringify(user)), KITE);
  const host = fakeHostSource({
    secrets: { desktop_session_token: 'local-token-kite' },
    answers: {
      get_microphones: { value: MICROPHONES },
      'plugin:updater|check': { value: null },
      'plugin:window|is_maximized': { value: false },
    },
  });
  await page.addInitScript({
    content: `window.__QUELLARY_FAKE_HOST__ = ${host}; window.__QUELLARY_IPC__ = window.__QUELLARY_FAKE_HOST__;`,
  });
  await page.goto(`${stage.pages.origin}/`);
  await page.getByText('kite@quellary.test').waitFor();
  return page;
}

/**
 * Where a control stands against everything that could hide it: each ancestor that clips its overflow must hold
 * the control's whole box in its own visible box, with nothing scrolled, and so must the window.
 */
function clippedBy(control: Locator): Promise<string[]> {
  return control.evaluate((element) => {
    const problems: string[] = [];
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) problems.push('not drawn');
    const outside = (frame: { top: number; bottom: number; left: number; right: number }) =>
      box.top < frame.top - 0.5 || box.bottom > frame.bottom + 0.5 || box.left < frame.left - 0.5 || box.right > frame.right + 0.5;
    for (let node = element.parentElement; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.overflowY === 'visible' && style.overflowX === 'visible') continue;
      const name = `${node.tagName.toLowerCase()}.${[...node.classList].slice(0, 4).join('.')}`;
      if (node.scrollTop !== 0) problems.push(`${name} is scrolled`);
      // The visible box of a clipping element is inside its borders.
      const frame = node.getBoundingClientRect();
      const inner = {
        top: frame.top + node.clientTop,
        left: frame.left + node.clientLeft,
        bottom: frame.top + node.clientTop + node.clientHeight,
        right: frame.left + node.clientLeft + node.clientWidth,
      };
      if (outside(inner)) problems.push(`cut off by ${name} (${Math.round(box.bottom - inner.bottom)} px below)`);
    }
    if (outside({ top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth })) problems.push('outside the window');
    return problems;
  });
}

const TABS = [
  {
    item: /^Files \((audio\/video|media)\)$/,
    view: 'upload-zone',
    controls: (view: Locator) => [view.locator('[data-options-row]'), view.getByRole('button', { name: 'Browse Files' })],
  },
  {
    item: /^Microphone audio$/,
    view: 'mic-controls',
    controls: (view: Locator) => [
      view.locator('[data-options-row]'),
      view.getByRole('button', { name: 'Start recording' }),
      view.getByRole('combobox', { name: 'Microphone' }),
    ],
  },
  {
    item: /^Live recording$/,
    view: 'system-audio',
    controls: (view: Locator) => [
      view.locator('[data-options-row]'),
      view.getByRole('button', { name: 'Start live recording' }),
      view.getByRole('checkbox', { name: 'Mic' }),
      view.getByRole('combobox', { name: 'Microphone' }),
    ],
  },
];

describe('the capture card', () => {
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1040, height: 784 },
  ]) {
    it(`shows every capture view's controls whole, without scrolling, at ${size.width} x ${size.height}`, async () => {
      const page = await dashboardAt(size);
      const found: Record<string, string[]> = {};
      for (const tab of TABS) {
        await page.locator('aside').getByRole('button', { name: tab.item }).click();
        const view = page.locator(`[data-view="${tab.view}"]`);
        await view.getByRole('combobox', { name: 'Microphone' }).or(view.getByRole('button', { name: 'Browse Files' })).first().waitFor();
        await settle(page);
        await page.screenshot({ path: path.join(ARTIFACTS, `capture-fit-${tab.view}-${size.width}x${size.height}.png`) });
        for (const [index, control] of tab.controls(view).entries()) {
          const problems = await clippedBy(control);
          if (problems.length > 0) found[`${tab.view} control ${index}`] = problems;
        }
      }
      expect(found).toEqual({});

      // Nor does the card's own body run past its bottom edge: the player and the list give way to the view.
      const body = await page
        .getByRole('heading', { name: 'Live recording', level: 2 })
        .evaluate((heading) => {
          const scroller = heading.parentElement!.nextElementSibling!;
          return { scrolls: scroller.scrollHeight - scroller.clientHeight };
        });
      expect(body.scrolls).toBeLessThanOrEqual(1);

      // The transcript card keeps its half of the grid and the full height of the capture card.
      const [capture, transcript] = await Promise.all([
        page.getByRole('heading', { name: 'Live recording', level: 2 }).evaluate((h) => h.parentElement!.parentElement!.getBoundingClientRect().toJSON()),
        page.getByRole('tablist').evaluate((t) => t.parentElement!.getBoundingClientRect().toJSON()),
      ]);
      expect(Math.abs(capture.width - transcript.width)).toBeLessThan(1);
      expect(Math.abs(capture.height - transcript.height)).toBeLessThan(1);
      await page.close();
    });
  }
});
