// The account side in the signed-in screen, against the local service: the user menu, the two forms and an
// announcement, each from a page that starts signed in.
import path from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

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
const stage = stageForFile();
let page: Page | undefined;

const KITE = { userId: 'user-kite', email: 'kite@quellary.test', name: 'Kai Kite', image: null, plan: 'kite' };

const service = serviceControl(origin);
const received = async () => (await fetch(`${origin}/__control`)).json() as Promise<Record<string, unknown[]>>;

async function signedIn(stored: Record<string, string> = {}): Promise<Page> {
  page = await signedInPage(stage.browser, `${stage.pages.origin}/`, KITE, 'local-token-kite', stored);
  await page.getByText('kite@quellary.test').waitFor();
  return page;
}

async function openMenuEntry(entry: string): Promise<void> {
  await page!.getByText('kite@quellary.test').click();
  await page!.getByRole('menuitem', { name: entry }).click();
}

// A small PNG of one colour, so that the thumbnails show in the screenshots.
function png(name: string, [r, g, b]: [number, number, number]) {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const size = 16;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: size }, () => [r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
  const buffer = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return { name, mimeType: 'image/png', buffer };
}

beforeEach(async () => {
  await page?.close();
  page = undefined;
  await service.reset();
});

describe('the user menu', () => {
  it('signs out to the sign-in screen, leaving the other stored keys', async () => {
    const kept = { lastSelectedTranscriptId: 't-1', warning_time_30_shown: 'true', referral_bonus_shown: 'true', 'free_plan_notice:x': '1' };
    await signedIn(kept);
    await openMenuEntry('Sign out');
    await page!.getByRole('heading', { name: 'Sign out?' }).waitFor();
    await page!.getByRole('button', { name: 'Sign Out' }).click();
    await page!.getByText('Log in to desktop client').waitFor();
    const storage = await page!.evaluate(() => ({ ...localStorage }));
    expect(storage['desktop_user']).toBeUndefined();
    expect(storage).toMatchObject(kept);
  });
});

describe('the forms', () => {
  it('sends a feedback with three screenshots, which arrive as three files', async () => {
    await signedIn();
    await openMenuEntry('Leave Feedback');
    await page!.getByLabel('Your feedback').fill('The list could scroll faster.');
    await page!.locator('input[type=file]').setInputFiles([png('one.png', [200, 60, 60]), png('two.png', [60, 160, 90]), png('three.png', [70, 110, 220])]);
    await page!.getByAltText('Screenshot 3').waitFor();
    await settle(page!);
    await page!.screenshot({ path: path.join(ARTIFACTS, 'feedback-form.png') });
    await page!.getByRole('button', { name: 'Send Feedback' }).click();
    await page!.getByText('Your feedback has been sent!').waitFor();
    await page!.screenshot({ path: path.join(ARTIFACTS, 'feedback-sent.png') });

    const [feedback] = (await received())['feedback'] as Array<{ fields: Record<string, string>; files: Array<{ field: string; name: string; type: string }> }>;
    expect(feedback?.fields).toEqual({ feedback_text: 'The list could scroll faster.' });
    expect(feedback?.files.map((f) => [f.field, f.name, f.type])).toEqual([
      ['screenshot_0', 'one.png', 'image/png'],
      ['screenshot_1', 'two.png', 'image/png'],
      ['screenshot_2', 'three.png', 'image/png'],
    ]);
  });

  it('sends a support request with its category and a PDF', async () => {
    await signedIn();
    await openMenuEntry('Support');
    await page!.locator('#category').click();
    await page!.getByRole('option', { name: 'Billing Issue' }).click();
    await page!.getByLabel('Subject').fill('Charged twice');
    await page!.getByLabel('Message').fill('Both on the 3rd.');
    await page!.locator('input[type=file]').setInputFiles({ name: 'receipt.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n') });
    await page!.getByText('receipt.pdf').waitFor();
    await settle(page!);
    await page!.screenshot({ path: path.join(ARTIFACTS, 'support-form.png') });
    await page!.getByRole('button', { name: 'Send Request' }).click();
    await page!.getByText('Your support request has been sent!').waitFor();

    const [support] = (await received())['support'] as Array<{ fields: Record<string, string>; files: Array<{ field: string; name: string; type: string }> }>;
    expect(support?.fields).toEqual({ subject: 'Charged twice', category: 'billing', message: 'Both on the 3rd.' });
    expect(support?.files.map((f) => [f.field, f.name, f.type])).toEqual([['attachment_0', 'receipt.pdf', 'application/pdf']]);
  });
});

describe('an announcement', () => {
  it('opens its link through the host and is marked seen when closed', async () => {
    await service.set({
      announcements: {
        kite: { id: 'spring', title: 'Summaries are here', body: 'Read [the notes](https://quellary.test/notes) first.', button_label: 'Got it' },
      },
    });
    await signedIn();
    await page!.getByRole('heading', { name: 'Summaries are here' }).waitFor();
    await settle(page!);
    await page!.screenshot({ path: path.join(ARTIFACTS, 'announcement.png') });
    const before = page!.url();
    const tabs = stage.browser.context.pages().length;
    await page!.getByRole('link', { name: 'the notes' }).click({ button: 'middle' });
    await page!.getByRole('link', { name: 'the notes' }).click();
    await expect
      .poll(() => page!.evaluate(() => window.__QUELLARY_FAKE_HOST__?.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url'])))
      .toEqual(['https://quellary.test/notes']);
    expect(page!.url()).toBe(before);
    expect(stage.browser.context.pages()).toHaveLength(tabs);

    await page!.getByRole('button', { name: 'Got it' }).click();
    await expect.poll(async () => (await received())['announcementsSeen']).toEqual([{ account: 'user-kite', announcement_id: 'spring' }]);
  });
});
