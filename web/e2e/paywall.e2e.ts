import path from 'node:path';

import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, inject, it } from 'vitest';

import type { FakeHost } from '../platform/fake-host';
import { ARTIFACTS, serviceControl, settle, signedInPage, stageForFile } from './harness';

declare global {
  interface Window {
    __QUELLARY_FAKE_HOST__?: FakeHost;
  }
}

const origin = inject('serviceOrigin');
const service = serviceControl(origin);
const stage = stageForFile();

beforeEach(() => service.reset());

/** The paywall page, signed in as the test user of a plan. */
async function paywallOf(plan: string, query = ''): Promise<Page> {
  const user = { userId: `user-${plan}`, email: `${plan}@quellary.test`, name: null, image: null, plan };
  const page = await signedInPage(stage.browser, `${stage.pages.origin}/e2e/paywall-sample.html${query}`, user, `local-token-${plan}`);
  await page.getByRole('dialog').waitFor();
  await settle(page);
  return page;
}

const funnelEvents = async () =>
  (await service.requests()).filter((r) => r.path === '/api/funnel').map((r) => (r as unknown as { body: unknown }).body);

describe('the limit paywall against the local service', () => {
  it('offers a kite user the three packs and opens the checkout page of the service', async () => {
    const page = await paywallOf('kite');
    await expect.poll(() => page.getByRole('heading').textContent()).toBe('Monthly limit reached');
    await page.screenshot({ path: path.join(ARTIFACTS, 'paywall-kite.png') });

    await page.getByRole('button', { name: /\+10 hours/ }).click();
    const opened = await page.waitForFunction(() =>
      window.__QUELLARY_FAKE_HOST__?.calls.find((c) => c.cmd === 'open_in_browser')?.args?.['url'],
    );
    const url = String(await opened.jsonValue());
    expect(url).toMatch(new RegExp(`^${origin}/checkout/[0-9a-f-]+$`));
    expect(await (await fetch(url)).text()).toContain('medium pack for the kite plan');
    await expect.poll(() => page.getByRole('button', { name: /\+10 hours/ }).isEnabled()).toBe(true);

    await page.keyboard.press('Escape');
    await expect.poll(funnelEvents).toEqual([
      { event: 'paywall_shown', meta: { wall: 'limit_reached', limitType: 'transcription', userPlan: 'kite', isInsufficient: false, client: 'desktop' } },
      {
        event: 'paywall_action',
        meta: { wall: 'limit_reached', action: 'topup', limitType: 'transcription', userPlan: 'kite', size: 'medium', client: 'desktop' },
      },
    ]);
    await page.close();
  });

  it('offers a plover user the free trial on the upgrade page', async () => {
    const page = await paywallOf('plover', '?limit=ai_credits');
    await expect.poll(() => page.getByRole('heading').textContent()).toBe('Get more AI credits free for 7 days');
    await page.screenshot({ path: path.join(ARTIFACTS, 'paywall-plover.png') });
    await page.getByRole('button', { name: 'Get free trial' }).click();
    await expect
      .poll(() => page.evaluate(() => window.__QUELLARY_FAKE_HOST__?.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url'])))
      .toEqual([`${origin}/upgrade?from=desktop_limit`]);
    await page.close();
  });
});
