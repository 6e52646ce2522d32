import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, inject, it } from 'vitest';

import type { FakeHost, FakeHostScript } from '../platform/fake-host';
import { keepShot, openWithFakeHost, serviceControl, stageForFile } from './harness';

declare global {
  interface Window {
    __QUELLARY_FAKE_HOST__?: FakeHost;
  }
}

const service = { origin: inject('serviceOrigin'), ...serviceControl(inject('serviceOrigin')) };
const HOST: FakeHostScript = {
  answers: { 'plugin:updater|check': { value: null }, 'plugin:window|is_maximized': { value: false } },
};
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1040, height: 784 },
];

const stage = stageForFile();

beforeEach(async () => {
  await service.reset();
});

const hostCalls = (page: Page, cmd: string) =>
  page.evaluate((name) => window.__QUELLARY_FAKE_HOST__!.calls.filter((c) => c.cmd === name).map((c) => c.args), cmd);

/**
 * Signs in the way the browser would: the page opens the service's sign-in page for the callback port, the
 * service redirects to that port with the session, and the host's callback server hands the query over.
 */
async function signInAs(page: Page, account: string): Promise<void> {
  await service.set({ signIn: account });
  await page.getByRole('button', { name: 'Continue to sign in' }).click();
  await page.getByRole('button', { name: 'Waiting for sign in...' }).waitFor();
  const [opened] = (await hostCalls(page, 'open_in_browser')) as Array<{ url: string }>;
  const signInPage = new URL(opened!.url);
  expect(`${signInPage.origin}${signInPage.pathname}`).toBe(`${service.origin}/desktop-callback`);
  const answer = await fetch(signInPage, { redirect: 'manual' });
  const callback = new URL(answer.headers.get('location') ?? '');
  expect(callback.origin).toBe(`http://127.0.0.1:${signInPage.searchParams.get('port')}`);
  await page.evaluate((query) => window.__QUELLARY_FAKE_HOST__!.emit('desktop-auth-callback', query), callback.search.slice(1));
  await page.getByText('Transcribe:').waitFor();
}

async function openSignedOut(): Promise<Page> {
  const page = await openWithFakeHost(stage.browser.context, `${stage.pages.origin}/`, HOST);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByRole('button', { name: 'Continue to sign in' }).waitFor();
  return page;
}

describe('the sign-in road', () => {
  it('goes from the sign-in screen through the service’s page and the callback to the signed-in frame', async () => {
    const page = await openSignedOut();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await keepShot(page, `sign-in-${size.width}x${size.height}`);
    }
    const card = await page.getByText('Log in to desktop client').evaluate((el) => getComputedStyle(el).fontSize);
    expect(card).toBe('18px');
    await page.setViewportSize(SIZES[0]!);
    await signInAs(page, 'wren-trial');

    const sidebar = page.locator('aside');
    await expect.poll(() => sidebar.getByText('Trial time').count()).toBe(1);
    const raw = await sidebar.innerText();
    const text = raw.replace(/[ \n\t]+/g, ' ');
    for (const part of ['Quellary', 'Transcribe:', 'Files (audio/video)', 'Microphone audio', 'Live recording', 'Activate full plan now']) {
      expect(text).toContain(part);
    }
    expect(text).toContain('wren-trial@quellary.test');
    expect(raw).toMatch(/3\u2009h 0\u2009m/);
    await expect.poll(() => page.getByText('Quellary client v.1.4.1').count()).toBe(1);
    expect(await page.getByRole('heading', { name: 'Files' }).count()).toBe(1);
    expect(await page.getByRole('tab', { name: 'Editor' }).getAttribute('aria-selected')).toBe('true');
    expect(await page.getByText("Your plan's model may sometimes produce false matches.", { exact: false }).count()).toBe(1);

    // The title bar lies over the sidebar's top strip and is the window's drag area; its buttons are not.
    const bar = await page.locator('[data-drag-region="drag"]').boundingBox();
    expect(bar).toMatchObject({ x: 0, y: 0, height: 28, width: 1280 });
    expect(await page.locator('[data-drag-region="no-drag"] button').count()).toBe(3);

    for (const size of SIZES) {
      await page.setViewportSize(size);
      await keepShot(page, `signed-in-${size.width}x${size.height}`);
    }
    // The narrow window: the short label and no product word beside the brand.
    expect(await page.getByText('Files (media)').isVisible()).toBe(true);
    expect(await page.getByText('Files (audio/video)').isVisible()).toBe(false);
    const aside = await sidebar.boundingBox();
    expect(aside?.width).toBe(190);
    const main = await page.locator('main').boundingBox();
    expect(main?.x).toBe(190);
    await page.close();
  });

  it('activates a trial against the service', async () => {
    const page = await openSignedOut();
    await signInAs(page, 'wren-trial');
    await page.getByRole('button', { name: 'Activate full plan now' }).click();
    await page.getByRole('dialog').getByText('Activate Wren plan now?').waitFor();
    await page.getByRole('button', { name: 'Activate', exact: true }).click();
    // Exactly the toast's title: for a moment after it opens, the toast's announcement for screen readers holds
    // the same words.
    await page.getByText('Your full plan is active', { exact: true }).waitFor();
    const log = await service.requests();
    expect(log.filter((r) => r.path === '/api/polar/trial/switch')).toEqual([
      expect.objectContaining({ method: 'POST', account: 'user-wren-trial' }),
    ]);
    // The reloads after the switch bring the full hours: the trial is over, so its button goes.
    await page.getByText('Time left').waitFor({ timeout: 15_000 });
    expect(await page.getByRole('button', { name: /^Activate/ }).count()).toBe(0);
    await page.close();
  });
});

describe('leaving the signed-in screen', () => {
  it('returns to the sign-in screen on a 401 from the service', async () => {
    const page = await openSignedOut();
    await signInAs(page, 'kite');
    await service.set({ force401: true });
    // Coming back to the window reloads the balance, which the service now refuses.
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await page.getByRole('button', { name: 'Continue to sign in' }).waitFor();
    const stored = await page.evaluate(() => ({
      user: localStorage.getItem('desktop_user'),
      secrets: window.__QUELLARY_FAKE_HOST__?.secrets(),
    }));
    expect(stored).toEqual({ user: null, secrets: {} });
    await page.close();
  });

  it('shows the maintenance screen while the service reports it, and the signed-in screen again after', async () => {
    const page = await openWithFakeHost(stage.browser.context, 'about:blank', HOST);
    await page.clock.install();
    await page.goto(`${stage.pages.origin}/`);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByRole('button', { name: 'Continue to sign in' }).waitFor();
    await signInAs(page, 'heron');
    await page.getByText('You are using a Heron high-precision model.').waitFor();

    await service.set({ maintenance: true });
    await page.clock.fastForward(30_000);
    await page.getByText('Under maintenance').waitFor();
    expect(await page.getByText('Please stand by').count()).toBe(1);
    expect(await page.locator('aside').count()).toBe(0);
    await keepShot(page, 'maintenance');

    await service.set({ maintenance: false });
    await page.clock.fastForward(30_000);
    await page.getByText('Transcribe:').waitFor();
    expect(await page.getByText('heron@quellary.test').count()).toBe(1);
    await page.close();
  });
});
