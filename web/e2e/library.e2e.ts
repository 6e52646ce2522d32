// The recordings list in the system Chromium, against the local service and the fake host: paging on scroll,
// rename and delete, the list without a connection, and screenshots of its groups and badges.
import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, inject, it } from 'vitest';

import type { FakeHostScript } from '../platform/fake-host';
import { keepShot, openWithFakeHost, serviceControl, stageForFile } from './harness';

const origin = inject('serviceOrigin');
const stage = stageForFile();
let page: Page | undefined;

const control = serviceControl(origin).call;

const seed = (transcripts: Array<Record<string, unknown>>) => control('POST', '/__control/transcripts', { plan: 'kite', transcripts });
const stored = async () => (await control('GET', '/__control/transcripts?plan=kite')) as Array<Record<string, unknown>>;
const listRequests = async () =>
  ((await control('GET', '/__control/requests')) as Array<{ method: string; path: string }>).filter((r) => r.method === 'GET' && r.path === '/api/transcripts');

/** Seconds before now, so that a whole fixture lies within one day. */
const secondsAgo = (s: number) => new Date(Date.now() - s * 1000).toISOString();

async function open(script: FakeHostScript = {}, localMap: Record<string, unknown> = {}, card?: number): Promise<Page> {
  await page?.close();
  page = await openWithFakeHost(stage.browser.context, 'about:blank', script);
  await page.addInitScript(`localStorage.setItem('quellary_local_recordings', ${JSON.stringify(JSON.stringify(localMap))})`);
  await page.goto(`${stage.pages.origin}/e2e/library-sample.html?plan=kite${card ? `&card=${card}` : ''}`);
  return page;
}

const rows = (p: Page) => p.locator('[data-recording-id]');
const row = (p: Page, id: string) => p.locator(`[data-recording-id="${id}"]`);

beforeEach(async () => {
  await control('POST', '/__control/reset');
});

describe('the recordings list in a browser', () => {
  it('pages 120 transcripts in as the list scrolls', async () => {
    await seed(Array.from({ length: 120 }, (_, i) => ({ filename: `Meeting ${i + 1}.mp3`, transcript_text: `Text ${i + 1}`, created_at: secondsAgo(i + 1) })));
    const p = await open();
    for (const shown of [50, 100, 120]) {
      await expect.poll(() => rows(p).count(), { timeout: 15_000 }).toBe(shown);
      await p.getByTestId('recordings-scroll').evaluate((list) => list.scrollTo(0, list.scrollHeight));
    }
    expect(await p.evaluate(() => window.__LIBRARY_SAMPLE__?.store.getState().hasMore)).toBe(false);
    expect(await rows(p).first().textContent()).toContain('Meeting 1');
    expect(await rows(p).last().textContent()).toContain('Meeting 120');
    expect((await listRequests()).length).toBe(3);
  });

  it('renames a transcript on the service and deletes another', async () => {
    const { ids } = (await seed([
      { filename: 'Weekly sync.mp3', transcript_text: 'Hello', created_at: secondsAgo(10) },
      { filename: 'Old notes.mp3', transcript_text: 'Bye', created_at: secondsAgo(20) },
    ])) as { ids: string[] };
    const p = await open();
    await row(p, ids[0]!).waitFor();

    await row(p, ids[0]!).getByTitle('Rename').click();
    const field = row(p, ids[0]!).getByLabel('New name');
    await field.fill('Team call');
    await field.press('Enter');
    await expect.poll(async () => (await stored()).find((t) => t['id'] === ids[0])?.['filename']).toBe('Team call.mp3');
    await expect.poll(() => row(p, ids[0]!).textContent()).toContain('Team call');

    await row(p, ids[1]!).getByTitle('Delete').click();
    await p.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await row(p, ids[1]!).waitFor({ state: 'detached' });
    expect((await stored()).map((t) => t['id'])).toEqual([ids[0]]);
  });

  it('retries a failed transcription until it becomes a transcript, and opens it', async () => {
    await control('PATCH', '/__control', { jobs: { queuedMs: 0, processingMs: 200 } });
    const { ids } = (await seed([{ filename: 'Interview.mp3', status: 'failed', duration: 0.1, created_at: secondsAgo(30) }])) as { ids: string[] };
    const p = await open();
    const failed = row(p, ids[0]!);
    expect(await failed.locator('[data-badge]').getAttribute('data-badge')).toBe('failed');
    await failed.getByTitle('Retry upload').click();
    await expect.poll(() => failed.locator('[data-badge]').getAttribute('data-badge'), { timeout: 30_000 }).toBe('completed');
    // Opened once the list has reloaded.
    await expect
      .poll(() => p.evaluate(() => window.__LIBRARY_SAMPLE__?.store.getState().selectedTranscript ?? null))
      .toMatchObject({ id: ids[0], transcript_text: 'Local transcript of Interview.mp3.' });
    await expect.poll(() => failed.getAttribute('aria-selected')).toBe('true');
    const jobs = ((await control('GET', '/__control/requests')) as Array<{ method: string; path: string }>).filter((r) => r.path === '/api/transcribe-job');
    expect(jobs).toHaveLength(1);
  });

  it('shows the local recordings when the service cannot be reached', async () => {
    const files = ['saved', 'failed', 'uploaded', 'unknown'].map((name, i) => ({
      id: `${name}.mp3`,
      filename: `${name}.mp3`,
      size: 480_000,
      created_at: secondsAgo(i + 1),
      local_path: `/home/me/.local/share/Quellary/recordings/${name}.mp3`,
    }));
    const p = await open(
      { answers: { get_recordings: { value: files } } },
      { 'saved.mp3': { status: 'saved_locally' }, 'failed.mp3': { status: 'upload_failed' }, 'uploaded.mp3': { status: 'uploaded' } },
    );
    await p.route(`${origin}/api/transcripts*`, (route) => route.abort('internetdisconnected'));
    await p.reload();
    // The load is tried four times over 10.5 s before it gives up.
    await expect.poll(() => rows(p).count(), { timeout: 30_000 }).toBe(2);
    expect(await row(p, 'saved.mp3').locator('[data-badge]').getAttribute('data-badge')).toBe('local');
    expect(await row(p, 'failed.mp3').locator('[data-badge]').getAttribute('data-badge')).toBe('failed');
    expect(await p.getByText('No server connection', { exact: true }).count()).toBe(1);
    expect(await p.evaluate(() => window.__LIBRARY_SAMPLE__?.store.getState().isOffline)).toBe(true);
    await keepShot(p, 'library-offline');
    await p.unroute(`${origin}/api/transcripts*`);
  });

  // The dashboard's capture card is 461 px wide at 1280 x 800 and 372 px at the smallest window, 1040 x 784.
  it.each<[number, string, Record<string, string>]>([
    [461, 'long', { local: 'Saved locally', completed: 'Transcribed', failed: 'Upload Failed', 'no-speech': 'Transcription Failed' }],
    [448, 'long', { local: 'Saved locally', completed: 'Transcribed', failed: 'Upload Failed', 'no-speech': 'Transcription Failed' }],
    [447, 'short', { local: 'Local', completed: '', failed: 'Failed', 'no-speech': 'Failed' }],
    [372, 'short', { local: 'Local', completed: '', failed: 'Failed', 'no-speech': 'Failed' }],
    [319, 'no', { local: '', completed: '', failed: '', 'no-speech': '' }],
  ])('in a card %d px wide, its badges show their %s texts', async (card, form, texts) => {
    await seed([
      { filename: 'Transcribed.mp3', transcript_text: 'Hello there', created_at: secondsAgo(60), duration: 0.5 },
      { filename: 'Failed upload.mp3', status: 'pending_upload', error_code: 'upload_failed_storage', audio: false, created_at: secondsAgo(120) },
      { filename: 'No speech.mp3', transcript_text: '[Transcription failed]', created_at: secondsAgo(180), duration: 0.1 },
    ]);
    const p = await open(
      { answers: { get_recordings: { value: [{ id: 'mine.mp3', filename: 'mine.mp3', size: 960_000, created_at: secondsAgo(30), local_path: '/rec/mine.mp3' }] } } },
      { 'mine.mp3': { status: 'saved_locally', originalFilename: 'Saved here.mp3' } },
      card,
    );
    await row(p, 'mine.mp3').waitFor();
    expect(await p.locator('[data-card]').evaluate((el) => el.getBoundingClientRect().width)).toBe(card);
    const shown = await p.locator('[data-badge]').evaluateAll((all) =>
      Object.fromEntries(all.map((badge) => [badge.getAttribute('data-badge'), (badge as HTMLElement).innerText.trim()])),
    );
    expect(shown).toEqual(texts);
    // The short form of the completed badge is its check mark alone; without text no mark either.
    const marks = await p.locator('[data-badge="completed"] svg').evaluateAll((all) => all.filter((svg) => svg.getClientRects().length > 0).length);
    expect(marks).toBe(form === 'short' ? 1 : 0);
    await keepShot(p, `library-badges-${card}px`);
  });

  it('shows its date groups and one badge per row', async () => {
    const monthsAgo = (n: number) => {
      const date = new Date();
      date.setDate(1);
      date.setMonth(date.getMonth() - n);
      return date.toISOString();
    };
    await seed([
      { filename: 'Transcribed.mp3', transcript_text: 'Hello there', created_at: secondsAgo(60), duration: 0.5 },
      { filename: 'Failed upload.mp3', status: 'pending_upload', error_code: 'upload_failed_storage', audio: false, created_at: secondsAgo(120) },
      { filename: 'No speech.mp3', transcript_text: '[Transcription failed]', created_at: secondsAgo(180), duration: 0.1 },
      { filename: 'Stuck.mp3', status: 'failed', created_at: secondsAgo(240), duration: 0.2 },
      { filename: 'Last month.mp3', transcript_text: 'Old', created_at: monthsAgo(1) },
      { filename: 'Older.mp3', transcript_text: 'Older', created_at: monthsAgo(3) },
    ]);
    const p = await open(
      { answers: { get_recordings: { value: [{ id: 'mine.mp3', filename: 'mine.mp3', size: 960_000, created_at: secondsAgo(30), local_path: '/rec/mine.mp3' }] } } },
      { 'mine.mp3': { status: 'saved_locally', originalFilename: 'Saved here.mp3' } },
    );
    await row(p, 'mine.mp3').waitFor();
    const headers = await p.locator('[data-group] > button').allTextContents();
    expect(headers[0]).toBe('Today(5)');
    expect(headers.length).toBeGreaterThanOrEqual(3);
    const badges = await rows(p).evaluateAll((all) => all.map((r) => r.querySelector('[data-badge]')?.getAttribute('data-badge') ?? null));
    expect(badges).toEqual(['local', 'completed', 'failed', 'no-speech', 'failed']);
    await keepShot(p, 'library-groups-and-badges');
    await p.setViewportSize({ width: 1280, height: 800 });
  });
});
