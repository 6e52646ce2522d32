// Reading, editing and exporting a transcript in the real program: the transcript of a recording that lies in the
// recordings folder, its timestamp chip seeking the player, which plays the recording through the host's
// local-file address; "Save as..." writing SRT and DOCX files where the save dialog's answer points, read back
// with a subtitle parser and a DOCX reader; and typing followed by a speaker rename, which the list's next
// silent refresh and a click on the row leave in the editor until Save sends it. One program start, signed in
// through the browser. The transcript is opened from the recordings list.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, mkdir, readFile, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { dialogCalls, endDialogScript, scriptDialogs } from './hooks.mjs';
import {
  callService,
  clickWhenReady,
  element,
  endSession,
  exists as existsIn,
  REFRESH_RECORDINGS,
  requestLog,
  resizeWindow,
  serviceOrigin,
  shot,
  SIGN_IN_BUTTON,
  startProgram,
  startService,
  waitForMainWindow,
} from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webModules = createRequire(path.join(here, '../../web/package.json'));
const mammoth = webModules('mammoth');
const { default: SrtParser } = await import(webModules.resolve('srt-parser-2'));

const dataHome = setting('QUELLARY_DATA_HOME');
const home = setting('HOME');
const NAME = 'e2e editor tone';
const recording = path.join(dataHome, 'Quellary', 'recordings', `${NAME}.mp3`);
const exportsDir = path.join(home, 'exports');
const DURATION_S = 30;
const TEXT = [
  'Speaker 1:',
  '[00:00:02.000]  Good morning and welcome to the review.',
  '',
  '[00:00:12.000]  The numbers of the second quarter came in today.',
  '',
  'Speaker 2:',
  '[00:00:20.500]  Thank you, that is good news for all of us.',
].join('\n');
const SEGMENTS = [
  { start: 2, end: 12, text: 'Good morning and welcome to the review.', speaker: 0 },
  { start: 12, end: 20.5, text: 'The numbers of the second quarter came in today.', speaker: 0 },
  { start: 20.5, end: 26, text: 'Thank you, that is good news for all of us.', speaker: 1 },
];

let session;
let service;

// A control that is there but still being laid out (a list that has just loaded) is not interactable yet.
const click = (xpath) => clickWhenReady(session, xpath);
const exists = (xpath) => existsIn(session, xpath);
const playerTime = () => session.execute(`return document.querySelector('[data-view="audio-player"] .tabular-nums')?.textContent ?? '';`);
const seconds = (clock) => clock.split(':').reduce((total, part) => total * 60 + Number(part), 0);
const fileThere = (file) => access(file).then(() => true, () => false);

const editorText = () => session.execute(`return document.querySelector('.ProseMirror')?.innerText ?? '';`);
// Keys as the keyboard sends them, one press each.
const press = (keys) =>
  session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [...keys].flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]) }],
  });

// Used at both ends, so the file needs no particular start.
const signOut = () => endSession(session);

async function saveAs(format, file) {
  await scriptDialogs(session, [{ accept: true, paths: [file] }]);
  await click(`//button[contains(normalize-space(.), 'Save as...')]`);
  await click(`//*[@role='menuitem' and normalize-space(.)='${format}']`);
  await waitFor(`the ${format} file`, () => fileThere(file));
  // Written in one call; wait until its writer has let it go.
  await waitFor(`the ${format} file to be complete`, async () => (await readFile(file)).length > 0);
  const [call] = await dialogCalls(session);
  await endDialogScript(session);
  return call;
}

before(async () => {
  service = await startService();
  await mkdir(path.dirname(recording), { recursive: true });
  await mkdir(exportsDir, { recursive: true });
  // A tone as long as the transcript, in the folder where the program keeps its recordings.
  await promisify(execFile)('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=330:duration=${DURATION_S}`,
    '-ar', '16000', '-ac', '1', '-b:a', '64k', recording,
  ]);
  await callService('PATCH', '/__control', { signIn: 'kite' });
  // No audio on the service: the player can only play the recording of this machine.
  await callService('POST', '/__control/transcripts', {
    plan: 'kite',
    transcripts: [
      { filename: `${NAME}.mp3`, duration: DURATION_S / 3600, transcript_text: TEXT, raw_transcript_with_timestamps: SEGMENTS, audio: false },
    ],
  });

  session = await startProgram();
  await waitFor('the sign-in or the signed-in screen', async () => (await exists(SIGN_IN_BUTTON)) || (await exists(REFRESH_RECORDINGS)));
  if (!(await exists(SIGN_IN_BUTTON))) await signOut();
  await waitForMainWindow(session);
  await click(SIGN_IN_BUTTON);
  await waitFor('the recording in the list', () => exists(`//*[@data-recording-id][contains(., '${NAME}')]`), { timeoutMs: 90_000 });
});

after(async () => {
  // The program as it started: signed out, with nothing of this file left in its folders.
  if (session) {
    try {
      await session.execute(`localStorage.removeItem('quellary_local_recordings');`);
      if (!(await exists(SIGN_IN_BUTTON))) await signOut();
    } finally {
      await session.delete();
    }
  }
  service?.kill('SIGTERM');
  await rm(recording, { force: true });
  await rm(exportsDir, { recursive: true, force: true });
});

describe('a transcript of a recording on this machine', () => {
  test('its timestamp chip moves the player, which plays the recording through the local-file address', async () => {
    await click(`//*[@data-recording-id][contains(., '${NAME}')]`);
    await waitFor('the transcript in the editor', () => exists(`//button[normalize-space(.)='[00:00:12]']`));
    await waitFor('the recording to be loaded', async () => (await playerTime()) === '0:00 / 0:30', { timeoutMs: 60_000 });
    const base = await session.execute('return window.__QUELLARY_IPC__.localFileBase;');
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+\//);
    // The media element streams the file from that address itself: a blob address of the waveform's bytes is
    // taken in through the page's main thread, where the engine's media pipeline could hang the page for good.
    const playing = await session.execute(
      `return [...document.querySelectorAll('[data-view="audio-player"] *')].map((node) => node.shadowRoot?.querySelector('audio')?.currentSrc).find(Boolean) ?? null;`,
    );
    assert.equal(playing, base + encodeURIComponent(recording));

    await click(`//button[normalize-space(.)='[00:00:12]']`);
    await waitFor('the player to play from the chip', async () => {
      const [current] = (await playerTime()).split(' / ');
      return seconds(current) >= 12;
    });
    const [current] = (await playerTime()).split(' / ');
    assert.ok(seconds(current) < 20, `played from 0:12, now at ${current}`);
    await shot(session, 'e2e-editor-playing.png');
    // The only audio of this transcript is the local recording: the service's storage was never asked.
    const requests = await requestLog();
    assert.ok(!requests.some((r) => r.path.startsWith('/uploads/')), 'no audio came from the service');
  });

  test('"Save as..." writes SRT and DOCX files where the dialog points', async () => {
    const srtFile = path.join(exportsDir, 'review subtitles.srt');
    const srtDialog = await saveAs('srt', srtFile);
    assert.deepEqual(srtDialog.args, { defaultPath: `${NAME}.srt`, filters: [{ name: 'SRT', extensions: ['srt'] }] });
    const cues = new SrtParser().fromSrt(await readFile(srtFile, 'utf8'));
    assert.deepEqual(
      cues.map((cue) => [cue.id, cue.startTime, cue.endTime, cue.text]),
      [
        ['1', '00:00:02,000', '00:00:09,000', 'Good morning and welcome to the review.'],
        ['2', '00:00:12,000', '00:00:19,000', 'The numbers of the second quarter came in today.'],
        ['3', '00:00:20,500', '00:00:22,500', 'Thank you, that is good news for all of us.'],
      ],
    );

    const docxFile = path.join(exportsDir, 'review.docx');
    const docxDialog = await saveAs('docx', docxFile);
    assert.deepEqual(docxDialog.args, { defaultPath: `${NAME}.docx`, filters: [{ name: 'DOCX', extensions: ['docx'] }] });
    // One paragraph per block, each line of a block after a break, as Word lays it out.
    const { value: html } = await mammoth.convertToHtml({ path: docxFile });
    assert.deepEqual(
      html.split('</p>').filter(Boolean).map((paragraph) => paragraph.replace(/^<p>/, '').split('<br />')),
      [
        ['Speaker 1:', '[00:00:02.000]  Good morning and welcome to the review.'],
        ['[00:00:12.000]  The numbers of the second quarter came in today.'],
        ['Speaker 2:', '[00:00:20.500]  Thank you, that is good news for all of us.'],
      ],
    );
  });
});

describe('typing, then a speaker rename', () => {
  test('the next silent refresh and a click on the row keep the typing, and the next save sends it', async () => {
    const ROW = `//*[@data-recording-id][contains(., '${NAME}')]`;
    await click(ROW);
    await waitFor('the transcript in the editor', () => exists(`//button[normalize-space(.)='[00:00:12]']`));
    const [{ id }] = await callService('GET', '/__control/transcripts?plan=kite');

    // Typing at the end of the last line, as the keyboard does it: a click into it, then Ctrl+End.
    await click(`//div[contains(@class, 'ProseMirror')]//p[contains(., 'good news for all of us')]`);
    const [CONTROL, END] = ['\uE009', '\uE010'];
    await session.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: ['keyDown', 'keyDown', 'keyUp', 'keyUp'].map((type, i) => ({ type, value: i === 0 || i === 3 ? CONTROL : END })) }],
    });
    await press(' Typed before the rename.');
    await waitFor('the typing in the editor', async () => (await editorText()).includes('Typed before the rename.'));

    // The second speaker renamed: the service stores the rename alone.
    await click(`//div[contains(@class, 'node-speakerLabel')]//span[normalize-space(.)='Speaker 2:']`);
    // The field holds the old name with the caret after it: it is erased key by key, as a user would.
    const field = await element(session, `//div[contains(@class, 'node-speakerLabel')]//input`);
    const BACKSPACE = '\uE003';
    await session.call('POST', `/element/${field}/value`, { text: `${BACKSPACE.repeat('Speaker 2'.length)}Bea\uE007` });
    const renamed = await waitFor('the rename to be stored', async () => {
      const log = await requestLog();
      const at = log.findIndex((r) => r.method === 'PATCH' && r.path === `/api/transcripts/${id}/rename-speaker`);
      return at >= 0 ? log.length : undefined;
    });
    await waitFor('the rename in the editor', async () => (await editorText()).includes('Bea:'));

    // The list's silent refresh, as a return to the window starts it; then a click on the open transcript's row.
    await session.execute(`document.dispatchEvent(new Event('visibilitychange'));`);
    await waitFor('a refresh after the rename', async () =>
      (await requestLog()).slice(renamed).some((r) => r.method === 'GET' && r.path === '/api/transcripts'),
    );
    await click(ROW);
    await waitFor("the row's own read of the transcript", async () =>
      (await requestLog()).slice(renamed).some((r) => r.method === 'GET' && r.path === `/api/transcripts/${id}`),
    );
    // Give the answers their turn to reach the editor.
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    const kept = await editorText();
    assert.ok(kept.includes('Typed before the rename.'), kept);
    assert.ok(kept.includes('Bea:'), kept);
    await shot(session, 'e2e-editor-after-rename.png');

    await click(`//button[normalize-space(.)='Save']`);
    const put = await waitFor('the save', async () =>
      (await requestLog()).slice(renamed).find((r) => r.method === 'PUT' && r.path === `/api/transcripts/${id}`),
    );
    const sent = put.body.transcript_text;
    assert.match(sent, /Bea:\n\[00:00:20\.500\] {2}Thank you, that is good news for all of us\. Typed before the rename\.$/, sent);
    assert.ok(!sent.includes('Speaker 2:'), sent);
    const [stored] = await callService('GET', '/__control/transcripts?plan=kite');
    assert.equal(stored.transcript_text, sent);
  });
});

describe('the dashboard as the real window draws it', () => {
  const badge = () => session.execute(`return document.querySelector('[data-recording-id] [data-badge]')?.innerText.trim() ?? null;`);

  test('at 1280 x 800 and at the smallest window, 1040 x 784', async () => {
    assert.deepEqual(await session.execute('return [innerWidth, innerHeight];'), [1280, 800]);
    // The capture card is 461 px wide: the long badge text.
    assert.equal(await badge(), 'Transcribed');
    await shot(session, 'e2e-dashboard-1280x800.png');
    await resizeWindow(session, 1040, 784);
    assert.equal(await badge(), '');
    await shot(session, 'e2e-dashboard-1040x784.png');
  });
});
