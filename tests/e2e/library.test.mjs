// The transcript library through the real program: a recording saved on this machine is listed, sent with
// "Upload to server", transcribed and opened; "Save audio file" writes the stored MP3 where the save dialog's
// answer points; "Download all transcripts" writes a ZIP whose entries open.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { desktopMark, scriptDialogs, waitForBrowserVisit } from './hooks.mjs';
import {
  callService,
  hasText as pageHasText,
  pageText as textOf,
  serviceDir,
  shot as shotOf,
  startProgram,
  startService,
} from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

// The ZIP reader the service builds its archives with, from the service's own packages.
const { unzipSync, strFromU8 } = createRequire(path.join(serviceDir, 'package.json'))('fflate');

const dataHome = setting('QUELLARY_DATA_HOME');

const recordings = path.join(dataHome, 'Quellary', 'recordings');
const RECORDING = '14-Dec_16-22_Desktop.mp3';

let session;
let service;
let scratch;

const pageText = () => textOf(session);
const hasText = (text) => pageHasText(session, text);
/** Clicks the first element that matches the selector, from the page, as the user's click would. */
const click = (selector) =>
  session.execute(`const target = document.querySelector(arguments[0]); if (!target) return false; target.click(); return true;`, selector);
const rowSelector = (name) => `[data-recording-id] p[title="${name}"]`;
const badgeOfRow = (name) =>
  session.execute(
    `const title = document.querySelector(arguments[0]); return title?.closest('[data-recording-id]')?.querySelector('[data-badge]')?.getAttribute('data-badge') ?? null;`,
    rowSelector(name),
  );
const clickInRow = (name, title) =>
  session.execute(
    `const row = document.querySelector(arguments[0])?.closest('[data-recording-id]');
     const button = row?.querySelector('[title="' + arguments[1] + '"]'); if (!button) return false; button.click(); return true;`,
    rowSelector(name),
    title,
  );

const shot = (name) => shotOf(session, name);

// Signs the program out the way the service ends a session: every request is refused with 401 until the
// sign-in screen shows, whatever the page was doing. Used at both ends, so the file needs no particular start.
async function signOut() {
  await callService('PATCH', '/__control', { force401: true });
  await session.execute(`document.dispatchEvent(new Event('visibilitychange'));`);
  await click('[title="Refresh recordings"]');
  await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
  await callService('PATCH', '/__control', { force401: false });
}

before(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), 'quellary-library-e2e-'));
  // A recording of this machine, made the way the program makes them: 16 kHz mono MP3.
  await mkdir(recordings, { recursive: true });
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-ar', '16000', '-ac', '1', '-b:a', '64k', path.join(recordings, RECORDING)]);
  service = await startService();
  await callService('PATCH', '/__control', { signIn: 'kite', jobs: { queuedMs: 0, processingMs: 300 } });
  session = await startProgram();
  await waitFor('the sign-in or the signed-in screen', async () => /Continue to sign in|Transcribe:/.test(await pageText()));
  if (!(await hasText('Continue to sign in'))) await signOut();
  // The recording was kept on this machine without being sent, as the capture side notes it.
  await session.execute(
    `localStorage.setItem('quellary_local_recordings', JSON.stringify({ [arguments[0]]: { status: 'saved_locally', durationSeconds: 3 } }));`,
    RECORDING,
  );
  const mark = await desktopMark();
  await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Continue to sign in').click();`);
  await waitForBrowserVisit('the sign-in page', (visit) => visit.url.includes('/desktop-callback'), mark);
  await waitFor('the signed-in screen', () => hasText('Transcribe:'));
});

after(async () => {
  // The program as it started: signed out, with no recording or note of this file left behind.
  if (session) {
    try {
      await session.execute(`localStorage.removeItem('quellary_local_recordings');`);
      if (!(await hasText('Continue to sign in'))) await signOut();
    } finally {
      await session.delete();
    }
  }
  service?.kill('SIGTERM');
  await rm(path.join(recordings, RECORDING), { force: true });
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe('the transcript library', () => {
  test('lists a recording saved on this machine, sends it, and opens its transcript', async () => {
    await waitFor('the saved recording in the list', async () => (await badgeOfRow(RECORDING)) === 'local');
    await shot('e2e-library-saved-locally.png');
    assert.ok(await clickInRow(RECORDING, 'Upload to server'));
    await waitFor('the transcript of the recording', async () => (await badgeOfRow(RECORDING)) === 'completed', { timeoutMs: 90_000 });
    const [record] = await callService('GET', '/__control/transcripts?plan=kite');
    assert.equal(record.filename, RECORDING);
    assert.match(record.transcript_text, /Local transcript/);
    // Opened: its row is the selected one, and the page keeps it as the last selected transcript.
    assert.equal(await session.execute(`return localStorage.getItem('lastSelectedTranscriptId');`), record.id);
    assert.equal(
      await session.execute(`return document.querySelector('[data-recording-id="' + arguments[0] + '"]').getAttribute('aria-selected');`, record.id),
      'true',
    );
    const status = JSON.parse(await session.execute(`return localStorage.getItem('quellary_local_recordings');`));
    assert.deepEqual(status[RECORDING], { status: 'uploaded' });
    await shot('e2e-library-transcribed.png');
  });

  test('"Save audio file" writes the stored MP3 where the save dialog points', async () => {
    const target = path.join(scratch, 'saved.mp3');
    await scriptDialogs(session, [{ accept: true, paths: [target] }]);
    assert.ok(await clickInRow(RECORDING, 'Save audio file'));
    await waitFor('the saved file', async () => (await stat(target).catch(() => null))?.size > 0);
    const saved = await readFile(target);
    assert.deepEqual(saved, await readFile(path.join(recordings, RECORDING)));
  });

  test('"Download all transcripts" writes a ZIP whose entries open', async () => {
    const target = path.join(scratch, 'all.zip');
    await scriptDialogs(session, [{ accept: true, paths: [target] }]);
    assert.ok(await click('[title="Download all transcripts"]'));
    await waitFor('the export summary', () => hasText('Exporting 1 transcript'));
    await session.execute(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Download').click();`);
    await waitFor('the archive', async () => (await stat(target).catch(() => null))?.size > 0);
    const entries = unzipSync(new Uint8Array(await readFile(target)));
    const names = Object.keys(entries);
    assert.deepEqual(names, ['14-Dec_16-22_Desktop.txt']);
    assert.match(strFromU8(entries[names[0]]), /Local transcript/);
  });
});
