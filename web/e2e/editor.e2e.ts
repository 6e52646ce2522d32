// The transcript editor on the dashboard, in the system Chromium against the local service and the fake host:
// a draft that survives leaving the tab, a speaker rename stored on the service, screenshots of the editor and
// of the read-only view, and PDF exports in three scripts turned into PNG pages.
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import type { Page } from 'playwright-core';
import { beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';

import type { FakeHost, FakeHostScript } from '../platform/fake-host';
import type { TestHooks } from '../shell/test-hooks';
import { ARTIFACTS, keepShot, openWithFakeHost, serviceAs, serviceControl, stageForFile } from './harness';

declare global {
  interface Window {
    __QUELLARY_FAKE_HOST__?: FakeHost;
    __QUELLARY_TEST__?: TestHooks;
  }
}

const run = promisify(execFile);
const origin = inject('serviceOrigin');
const PDF_ARTIFACTS = path.join(ARTIFACTS, 'pdf');
// A CJK face is some 20 MB: reading it into the PDF takes many seconds on a loaded two-core machine.
const PDF_ROOM_MS = 180_000;
const stage = stageForFile();
let page: Page | undefined;

const call = serviceAs(origin, 'local-token-kite');

type Seed = { filename: string; transcript_text: string; duration?: number; raw_transcript_with_timestamps?: unknown };
let seeded = 0;

/** A finished transcript of the kite account, as the list hands it to the editor when it is clicked. */
async function seed({ raw_transcript_with_timestamps = null, ...fields }: Seed): Promise<Record<string, unknown> & { id: string }> {
  const id = `editor-e2e-${++seeded}`;
  await call('POST', '/api/transcripts', { id, filename: fields.filename, duration: fields.duration ?? 0.01 });
  await call('PUT', `/api/transcripts/${id}`, { transcript_text: fields.transcript_text });
  const { transcript } = (await call('GET', `/api/transcripts/${id}`)) as { transcript: Record<string, unknown> };
  return { ...transcript, id, status: 'completed', raw_transcript_with_timestamps };
}
const storedText = async (id: string) =>
  ((await call('GET', `/api/transcripts/${id}`)) as { transcript: { transcript_text: string } }).transcript.transcript_text;
const requests = async (method: string, suffix: string) =>
  ((await (await fetch(`${origin}/__control/requests`)).json()) as Array<{ method: string; path: string; body: unknown }>).filter(
    (r) => r.method === method && r.path.endsWith(suffix),
  );

const TEAM_SYNC = [
  'Speaker 1:',
  '[00:00:01.000]  Good morning everyone, thanks for joining the call today.',
  '',
  '[00:00:06.500]  Let us start with the numbers from the second quarter.',
  '',
  'Speaker 2:',
  '[00:00:12.250]  Sales went up by eight percent compared with last year.',
  '',
  'Speaker 1:',
  '[00:00:18.000]  That is better than we expected, well done to the whole team.',
].join('\n');
const SEGMENTS = [
  { start: 1, end: 6, text: 'Good morning everyone.', speaker: 0 },
  { start: 12.25, end: 18, text: 'Sales went up.', speaker: 1 },
];

function longText(): string {
  const lines: string[] = [];
  for (let i = 0; i < 60; i++) {
    const s = i * 211;
    const stamp = [Math.floor(s / 3600), Math.floor((s % 3600) / 60), s % 60].map((n) => String(n).padStart(2, '0')).join(':');
    lines.push(`${i % 9 === 0 ? `Speaker ${(i % 2) + 1}:\n` : ''}[${stamp}.000]  Part ${i + 1} of a long interview about the history of the town.`);
  }
  return lines.join('\n\n');
}

const SCRIPTS: Record<string, { filename: string; text: string; expect: string }> = {
  latin: { filename: 'Quarterly review.mp3', text: TEAM_SYNC, expect: 'Good morning everyone' },
  japanese: {
    filename: '会議の記録.mp3',
    text: '[00:00:01.000]  おはようございます。今日の会議を始めましょう。\n\n[00:00:05.000]  第二四半期の売上は前年より八パーセント増えました。',
    expect: 'おはようございます',
  },
  arabic: {
    filename: 'اجتماع.mp3',
    text: '[00:00:01.000]  صباح الخير جميعا، شكرا لحضوركم اليوم.\n\n[00:00:05.000]  ارتفعت المبيعات بنسبة ثمانية في المئة.',
    expect: '',
  },
};

const HOST: FakeHostScript = {
  answers: {
    'plugin:updater|check': { value: null },
    'plugin:window|is_maximized': { value: false },
    get_recordings: { value: [] },
    'plugin:fs|write_file': { value: null },
    'plugin:fs|write_text_file': { value: null },
  },
  secrets: { desktop_session_token: 'local-token-kite' },
};
const USER = { userId: 'user-kite', email: 'kite@quellary.test', name: null, image: null, plan: 'kite' };

async function open(): Promise<Page> {
  await page?.close();
  page = await openWithFakeHost(stage.browser.context, 'about:blank', HOST);
  await page.addInitScript(`if (!sessionStorage.getItem('e2e-started')) {
    sessionStorage.setItem('e2e-started', '1');
    localStorage.clear();
    localStorage.setItem('desktop_user', ${JSON.stringify(JSON.stringify(USER))});
  }`);
  await page.goto(`${stage.pages.origin}/`);
  await page.getByRole('tab', { name: 'Editor' }).waitFor();
  return page;
}

async function select(p: Page, transcript: Record<string, unknown>, words?: string): Promise<void> {
  await p.evaluate((record) => window.__QUELLARY_TEST__!.selectTranscript(record as Parameters<TestHooks['selectTranscript']>[0]), transcript);
  if (words) await p.locator('.ProseMirror').getByText(words, { exact: false }).first().waitFor();
}

beforeAll(async () => {
  await mkdir(PDF_ARTIFACTS, { recursive: true });
});
beforeEach(async () => {
  await serviceControl(origin).reset();
});

describe('the transcript editor', () => {
  it('keeps typing as a draft when the tab is left, and saves it when the tab comes back', async () => {
    const transcript = await seed({ filename: 'Team sync.mp3', transcript_text: TEAM_SYNC, raw_transcript_with_timestamps: SEGMENTS });
    const id = transcript.id;
    const p = await open();
    await select(p, transcript, 'second quarter');
    await keepShot(p, 'editor-speakers');

    await p.locator('.ProseMirror p', { hasText: 'whole team' }).click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type(' And the third one too.');
    await p.getByRole('tab', { name: 'AI (Summarize & Ask)' }).click();
    expect(await p.evaluate((key) => localStorage.getItem(key), `draft_${id}`)).toContain('And the third one too.');

    await p.getByRole('tab', { name: 'Editor' }).click();
    await p.locator('.ProseMirror').getByText('And the third one too.', { exact: false }).waitFor();
    await expect.poll(() => storedText(id)).toContain('the whole team. And the third one too.');
    expect(await p.evaluate((key) => localStorage.getItem(key), `draft_${id}`)).toBeNull();
    // The seeding's save, then the draft's one save.
    const saves = (await requests('PUT', `/api/transcripts/${id}`)).map((r) => (r.body as { transcript_text: string }).transcript_text);
    expect(saves).toHaveLength(2);
    expect(saves[1]).toContain('the whole team. And the third one too.');
  });

  it('renames every label of a speaker and stores the rename', async () => {
    const transcript = await seed({ filename: 'Team sync.mp3', transcript_text: TEAM_SYNC, raw_transcript_with_timestamps: SEGMENTS });
    const id = transcript.id;
    const p = await open();
    await select(p, transcript, 'second quarter');
    const labels = p.locator('.node-speakerLabel .speaker-label-wrapper > span');
    expect(await labels.allTextContents()).toEqual(['Speaker 1:', 'Speaker 2:', 'Speaker 1:']);
    await labels.first().click();
    const field = p.locator('.node-speakerLabel input');
    await field.fill('Alice');
    await field.press('Enter');
    await expect.poll(() => labels.allTextContents()).toEqual(['Alice:', 'Speaker 2:', 'Alice:']);
    await expect.poll(async () => (await requests('PATCH', `/api/transcripts/${id}/rename-speaker`)).map((r) => r.body)).toEqual([
      { oldName: 'Speaker 1', newName: 'Alice' },
    ]);
    await expect.poll(() => storedText(id)).toMatch(/^Alice:\n[\s\S]*\n\nAlice:\n/);
    await keepShot(p, 'editor-renamed-speaker');
  });

  it('shows a transcript longer than three hours read-only', async () => {
    const p = await open();
    await select(p, await seed({ filename: 'Long interview.mp3', duration: 3.5, transcript_text: longText() }));
    await p.getByText('Read-only view: file is too long for editing').waitFor();
    expect(await p.getByRole('button', { name: 'Save', exact: true }).isDisabled()).toBe(true);
    expect(await p.getByRole('button', { name: 'Copy' }).isDisabled()).toBe(false);
    await keepShot(p, 'editor-read-only');
  });

  it.each(Object.entries(SCRIPTS))('exports a %s transcript as a PDF that prints its own script', async (name, transcript) => {
    const record = await seed({ filename: transcript.filename, transcript_text: transcript.text });
    const p = await open();
    const target = `/exports/${name}.pdf`;
    await p.evaluate((where) => window.__QUELLARY_FAKE_HOST__!.answer('plugin:dialog|save', { value: where }), target);
    await select(p, record, transcript.text.split('\n')[0]!.slice(17, 27));
    await p.getByRole('button', { name: /Save as/ }).click();
    await p.getByRole('menuitem', { name: 'pdf' }).click();
    const written = await p.waitForFunction(
      (where) => {
        const call = window.__QUELLARY_FAKE_HOST__!.calls.find((c) => c.cmd === 'plugin:fs|write_file' && c.args?.['path'] === where);
        return call?.body ? Array.from(call.body) : null;
      },
      target,
      { timeout: PDF_ROOM_MS },
    );
    const bytes = Buffer.from((await written.jsonValue()) as number[]);
    const file = path.join(PDF_ARTIFACTS, `${name}.pdf`);
    await writeFile(file, bytes);
    expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
    await run('pdftoppm', ['-png', '-r', '72', file, path.join(PDF_ARTIFACTS, name)]);
    const fonts = (await run('pdffonts', [file])).stdout;
    expect(fonts).toContain({ latin: 'NotoSans ', japanese: 'NotoSansJP', arabic: 'NotoSansArabic' }[name]);
    // Every line is printed, the timestamps in Latin digits too.
    const printed = (await run('pdftotext', [file, '-'])).stdout;
    expect(printed).toContain('00:00:01.000');
    if (transcript.expect) expect(printed).toContain(transcript.expect);
    const dialog = await p.evaluate(() => window.__QUELLARY_FAKE_HOST__!.calls.find((c) => c.cmd === 'plugin:dialog|save')?.args);
    expect(dialog).toEqual({ defaultPath: `${transcript.filename.replace(/\.mp3$/, '')}.pdf`, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  }, PDF_ROOM_MS + 30_000);
});
