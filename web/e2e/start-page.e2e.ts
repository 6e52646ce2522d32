import path from 'node:path';

import type { Page, Request } from 'playwright-core';
import { beforeAll, describe, expect, inject, it } from 'vitest';

import type { FakeHost } from '../platform/fake-host';
import type { TestHooks } from '../shell/test-hooks';
import { ARTIFACTS, keepShot, openWithFakeHost, serviceControl, settle, stageForFile } from './harness';

declare global {
  interface Window {
    __QUELLARY_FAKE_HOST__?: FakeHost;
    __QUELLARY_TEST__?: TestHooks;
  }
}

const service = { origin: inject('serviceOrigin'), ...serviceControl(inject('serviceOrigin')) };
const stage = stageForFile();
let page: Page;
const requested: string[] = [];

beforeAll(async () => {
  stage.browser.context.on('request', (request: Request) => requested.push(request.url()));
  page = await openWithFakeHost(stage.browser.context, `${stage.pages.origin}/`);
  await page.waitForSelector('h1');
});

const shot = (name: string) => keepShot(page, name);

describe('the start page', () => {
  it('renders in the dark theme with the bundled Inter font, fetching nothing from elsewhere', async () => {
    const look = await page.evaluate(async () => {
      await document.fonts.ready;
      const heading = document.querySelector('h1') as HTMLElement;
      return {
        title: document.title,
        htmlClass: document.documentElement.className,
        lang: document.documentElement.lang,
        background: getComputedStyle(document.body).backgroundColor,
        headingColour: getComputedStyle(heading).color,
        headingFont: getComputedStyle(heading).fontFamily,
        interLoaded: [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'Inter' && face.status === 'loaded'),
      };
    });
    expect(look).toMatchObject({
      title: 'Quellary Desktop',
      htmlClass: 'dark',
      lang: 'en',
      background: 'rgb(3, 7, 17)',
      headingColour: 'rgb(230, 230, 230)',
      interLoaded: true,
    });
    expect(look.headingFont).toMatch(/^Inter,/);
    await shot('start-page');
    const foreign = requested.filter((url) => !url.startsWith(stage.pages.origin) && !url.startsWith(service.origin));
    expect(foreign).toEqual([]);
  });

  it('asks the host to hand over from the splash once mounted', async () => {
    await page.waitForFunction(() => window.__QUELLARY_FAKE_HOST__?.calls.some((c) => c.cmd === 'close_splashscreen'));
    const calls = await page.evaluate(() => window.__QUELLARY_FAKE_HOST__?.calls.map((c) => c.cmd));
    expect(calls?.filter((cmd) => cmd === 'close_splashscreen')).toEqual(['close_splashscreen']);
  });
});

describe('toasts', () => {
  // The start page is the sign-in screen, which shows only the toasts meant for it.
  it('show one at a time: a newer toast replaces the one showing', async () => {
    await page.evaluate(() =>
      window.__QUELLARY_TEST__?.toast({ title: 'Recording saved', description: 'It is in your library.', showOnLogin: true }),
    );
    const toasts = page.locator('ol li');
    await expect.poll(() => toasts.allTextContents()).toEqual([expect.stringContaining('Recording saved')]);
    await shot('toast-first');
    await page.evaluate(() =>
      window.__QUELLARY_TEST__?.toast({ title: 'Upload failed', description: 'Saved locally', variant: 'destructive', showOnLogin: true }),
    );
    await expect.poll(() => toasts.allTextContents()).toEqual([expect.stringContaining('Upload failed')]);
    await shot('toast-replaced');
    const box = await toasts.first().boundingBox();
    const viewport = page.viewportSize();
    // Bottom right, 1rem in from the edge, at most 420 px wide.
    expect(box && viewport && viewport.width - (box.x + box.width)).toBe(16);
    expect(box?.width).toBeLessThanOrEqual(420);
  });
});

describe('the API client in the browser', () => {
  it("sends the token to the service across origins, not to another origin, and signs out on the service's 401", async () => {
    await page.evaluate(() =>
      window.__QUELLARY_TEST__?.saveSession({
        token: 'local-token-kite',
        userId: 'user-kite',
        email: 'kite@quellary.test',
        name: 'Kai Kite',
        image: null,
        plan: 'kite',
      }),
    );
    const balance = await page.evaluate(async () => {
      const response = await window.__QUELLARY_TEST__!.apiFetch('/api/user/balance', { cache: 'no-store' });
      return { status: response.status, body: (await response.json()) as { plan: string } };
    });
    expect(balance).toMatchObject({ status: 200, body: { plan: 'kite' } });
    expect((await service.requests()).at(-1)).toMatchObject({ path: '/api/user/balance', account: 'user-kite' });

    // The token stays in the (fake) host's secret store, not in the page's storage.
    const stored = await page.evaluate(() => ({
      storage: JSON.stringify({ ...localStorage }),
      secrets: window.__QUELLARY_FAKE_HOST__?.secrets(),
    }));
    expect(stored.storage).not.toContain('local-token-kite');
    expect(stored.secrets).toEqual({ desktop_session_token: 'local-token-kite' });

    await page.evaluate((address) => window.__QUELLARY_TEST__!.apiFetch(address), `${stage.pages.origin}/favicon.svg`);
    const probe = stage.pages.seen.filter((r) => r.path === '/favicon.svg').at(-1);
    expect(probe?.headers.authorization).toBeUndefined();

    await service.set({ force401: true });
    const expired = await page.evaluate(async () => {
      let events = 0;
      window.addEventListener('desktop-session-expired', () => events++);
      const status = (await window.__QUELLARY_TEST__!.apiFetch('/api/user/balance')).status;
      return { status, events, signedIn: window.__QUELLARY_TEST__!.hasSession() };
    });
    await service.set({ force401: false });
    expect(expired).toEqual({ status: 401, events: 1, signedIn: false });
    expect(await page.evaluate(() => window.__QUELLARY_FAKE_HOST__?.secrets())).toEqual({});
  });
});

describe('the splash page', () => {
  it('draws its opaque card with the two waves on this platform', async () => {
    const splash = await stage.browser.context.newPage();
    await splash.setViewportSize({ width: 440, height: 280 });
    await splash.goto(`${stage.pages.origin}/splashscreen.html`);
    const look = await splash.evaluate(() => {
      const wrappers = [...document.querySelectorAll('.wave-wrapper')].map((w) => w.getBoundingClientRect());
      return {
        title: document.title,
        rootClass: document.documentElement.className,
        card: getComputedStyle(document.querySelector('.card') as Element).backgroundColor,
        wrappers: wrappers.map((r) => [r.width, r.height]),
        overlap: wrappers[0] && wrappers[1] ? wrappers[0].bottom - wrappers[1].top : null,
      };
    });
    expect(look).toEqual({
      title: 'Quellary',
      rootClass: '',
      card: 'rgb(26, 29, 39)',
      wrappers: [
        [70, 27],
        [70, 27],
      ],
      overlap: 5,
    });
    await settle(splash);
    await splash.screenshot({ path: path.join(ARTIFACTS, 'splash.png') });
    await splash.close();
  });

  it.each([
    ['Win32', 'win'],
    ['MacIntel', 'mac'],
  ])('shows only the waves, on a transparent page, where the platform is %s', async (platform, rootClass) => {
    const splash = await stage.browser.context.newPage();
    await splash.addInitScript((value) => Object.defineProperty(Navigator.prototype, 'platform', { get: () => value }), platform);
    await splash.goto(`${stage.pages.origin}/splashscreen.html`);
    const look = await splash.evaluate(() => ({
      rootClass: document.documentElement.className,
      backgrounds: [document.documentElement, document.body, document.querySelector('.card') as Element].map(
        (element) => getComputedStyle(element).backgroundColor,
      ),
    }));
    expect(look).toEqual({ rootClass, backgrounds: ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'] });
    await splash.close();
  });
});
