// The capture views through the real program, as a user takes them: a sound server of its own with a fake
// speaker and a fake microphone, the local service, and the signed-in dashboard. A system recording of a tone
// with the microphone mixed in (switched off and on again while it runs), a microphone recording with a pause,
// a video picked with "Browse Files" that goes up in parts with a drop joining its batch, two recordings of one
// minute each in its own row, and a sign-out during a recording. One program start for the file; it ends signed
// out.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { mkdir, mkdtemp, readdir, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { dialogCalls, dropPaths, endDialogScript, scriptDialogs } from './hooks.mjs';
import {
  buttonNamed as button,
  callService,
  click as clickOn,
  control,
  hasText as pageHasText,
  requestLog,
  serviceOrigin,
  shot as shotOf,
  signIn as signInAs,
  signOut as signOutOf,
  startProgram,
  startService,
} from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dataHome = setting('QUELLARY_DATA_HOME');

const run = promisify(execFile);
const recordings = path.join(dataHome, 'Quellary', 'recordings');
const TOKEN = 'local-token-kite';
const MULTIPART_ABOVE = 26_214_400;

let scratch;
let pulse;
let service;
let session;
const players = [];

// ---------------------------------------------------------------------------------------------------------
// The sound server: the program finds it at the runtime folder's default socket, as it would a desktop's.

async function startPulse() {
  const child = spawn(
    'pulseaudio',
    ['-n', '-F', path.join(here, '..', 'integration', 'quellary-ci.pa'), '--daemonize=no', '--exit-idle-time=-1',
      `--log-target=file:${path.join(scratch, 'pulse.log')}`],
    { stdio: 'ignore' },
  );
  await waitFor('the sound server', async () => {
    try {
      await run('pactl', ['info']);
      return true;
    } catch {
      return false;
    }
  });
  return child;
}

/**
 * Plays a tone into a sink of the sound server until stopped, a quarter second ahead, as a video player would:
 * with the player's default of seconds, the sink renders that far ahead, and a recorder that joins its monitor
 * only hears what is rendered after it joined, which leaves the first second or two of a recording quiet. Far
 * less, and a busy machine makes the player itself fall silent now and then.
 */
async function play(sink, frequency) {
  const file = path.join(scratch, `tone-${frequency}.wav`);
  await run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=${frequency}:sample_rate=48000`, '-t', '600', '-ac', '1', '-y', file]);
  const child = spawn('paplay', ['--latency-msec=250', `--device=${sink}`, file], { stdio: 'ignore' });
  players.push(child);
  return child;
}

async function stopPlaying(child) {
  if (child.exitCode !== null) return;
  const ended = once(child, 'exit');
  child.kill('SIGTERM');
  await ended;
}

// ---------------------------------------------------------------------------------------------------------
// The local service, on the port the program was built to reach (the run has a network of its own).

const storage = () => callService('GET', '/__control/storage');
async function transcript(id) {
  const answer = await fetch(`${serviceOrigin}/api/transcripts/${id}`, { headers: { Authorization: `Bearer ${TOKEN}` } });
  assert.equal(answer.status, 200);
  return (await answer.json()).transcript;
}

// ---------------------------------------------------------------------------------------------------------
// The page.

const click = (xpath) => clickOn(session, xpath);
/**
 * A click and the wall-clock seconds within which it reached the program: a loaded machine can take a second
 * or more from the test's decision to the program's command, and a recording's length is judged against that.
 */
async function timedClick(xpath) {
  const before = performance.now() / 1000;
  await click(xpath);
  return { before, after: performance.now() / 1000 };
}
const hasText = (text) => pageHasText(session, text);
const inView = (view, inner) => `//div[@data-view='${view}']${inner}`;
const stateOf = (view) => session.execute(`return document.querySelector('[data-view="${view}"]')?.dataset.state ?? null;`);
const elapsedOf = (view) =>
  session.execute(`return document.querySelector('[data-view="${view}"] [data-elapsed]')?.textContent ?? null;`);
const seconds = (shown) => shown.split(':').reduce((total, part) => total * 60 + Number(part), 0);
const stored = (key) => session.execute('return localStorage.getItem(arguments[0]);', key);
const localMarks = async () => JSON.parse((await stored('quellary_local_recordings')) ?? '{}');

const shot = (name) => shotOf(session, name);

// The rows of the recordings list, by the name they show.
const rowOf = (name) => `[data-recording-id] p[title="${name}"]`;
const badgeOf = (name) =>
  session.execute(
    `return document.querySelector(arguments[0])?.closest('[data-recording-id]')?.querySelector('[data-badge]')?.getAttribute('data-badge') ?? null;`,
    rowOf(name),
  );
const clickInRow = (name, title) =>
  session.execute(
    `const button = document.querySelector(arguments[0])?.closest('[data-recording-id]')?.querySelector('[title="' + arguments[1] + '"]');
     if (!button) return false; button.click(); return true;`,
    rowOf(name),
    title,
  );

async function waitForState(view, wanted, options) {
  await waitFor(`${view} to be ${wanted}`, async () => (await stateOf(view)) === wanted, options);
}

/** Waits until the view's clock shows at least `at` seconds, and gives what it shows. */
async function waitForElapsed(view, at) {
  return waitFor(`${view} to have recorded ${at} s`, async () => {
    const shown = await elapsedOf(view);
    return shown !== null && seconds(shown) >= at ? seconds(shown) : undefined;
  });
}

/** A capture tab of the sidebar, by (a part of) its label; settles once its view is shown. */
async function openTab(label, view) {
  await click(`//nav//button[contains(normalize-space(.), '${label}')]`);
  await waitFor(`${view} to be shown`, () =>
    session.execute(`return document.querySelector('[data-view="${view}"]')?.offsetParent != null;`),
  );
}

const signIn = () => signInAs(session);
const signOut = () => signOutOf(session);

// ---------------------------------------------------------------------------------------------------------
// Files.

const mp3sIn = async () => (await readdir(recordings).catch(() => [])).filter((name) => name.endsWith('.mp3'));

/** Waits for one new MP3 in the recordings folder beside `before`. */
async function newRecording(beforeNames, what) {
  return waitFor(what, async () => {
    const fresh = (await mp3sIn()).filter((name) => !beforeNames.includes(name));
    return fresh.length === 1 ? fresh[0] : undefined;
  });
}

// How often the microphone's recorder moves what it has heard into its WAV file.
const MIC_FLUSH_SECONDS = 0.5;

/**
 * Watches the recordings folder for a WAV that holds audio beyond its header, and gives how long after `since`
 * (seconds of performance.now()) the device began to deliver: a busy sound server can take a good part of a
 * second to open a microphone, and what the device had not yet heard is no loss of the recording's.
 */
function watchDeviceStart(since) {
  let seen;
  const timer = setInterval(async () => {
    if (seen !== undefined) return;
    for (const name of await readdir(recordings).catch(() => [])) {
      if (!name.endsWith('.wav')) continue;
      const size = await stat(path.join(recordings, name)).then((s) => s.size, () => 0);
      if (size > 44 && seen === undefined) seen = performance.now() / 1000;
    }
  }, 50);
  return () => {
    clearInterval(timer);
    return seen === undefined ? 0 : Math.max(0, seen - since - MIC_FLUSH_SECONDS);
  };
}

/**
 * A recording's MP3 lasts about what its clock showed at the stop, and no longer than the wall-clock time that
 * surely lay between its start and stop commands reaching the program.
 */
function assertLength(duration, recorded, mostSeconds, deviceLag = 0) {
  assert.ok(
    duration > recorded - 1 - deviceLag && duration < mostSeconds + 1,
    `the MP3 lasts ${duration} s for ${recorded} s recorded, within at most ${mostSeconds.toFixed(1)} s of commands`,
  );
}

async function probe(file) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name,sample_rate,channels:format=duration', '-of', 'json', file]);
  const { streams, format } = JSON.parse(stdout);
  return { streams: streams.map((s) => [s.codec_type, s.codec_name, s.sample_rate, s.channels]), duration: Number(format.duration) };
}

/** The power of two frequencies in each half second of an MP3, decoded to 16 kHz mono. */
async function tonesBySlice(file, frequencies) {
  const { stdout } = await run('ffmpeg', ['-v', 'error', '-i', file, '-f', 's16le', '-ac', '1', '-ar', '16000', '-'], {
    encoding: 'buffer',
    maxBuffer: 1 << 28,
  });
  const samples = new Int16Array(stdout.buffer, stdout.byteOffset, Math.floor(stdout.length / 2));
  const slice = 8000;
  const out = [];
  for (let start = 0; start + slice <= samples.length; start += slice) {
    out.push(
      frequencies.map((frequency) => {
        // Goertzel: the strength of one frequency in the slice.
        const k = (2 * Math.cos((2 * Math.PI * frequency) / 16000));
        let a = 0;
        let b = 0;
        for (let i = start; i < start + slice; i += 1) {
          const c = samples[i] / 32768 + k * a - b;
          b = a;
          a = c;
        }
        return Math.sqrt(a * a + b * b - k * a * b) / slice;
      }),
    );
  }
  return out;
}

const sha256 = async (file) => createHash('sha256').update(await readFile(file)).digest('hex');

/** The transcript record the page created for a file name, from the service's request log. */
async function recordFor(name) {
  const created = (await requestLog()).filter((entry) => entry.method === 'POST' && entry.path === '/api/transcripts' && entry.body?.filename === name);
  assert.equal(created.length, 1, `one record for ${name}`);
  return created[0].body.id;
}

/** What a finished recording or file must show: its MP3 stored by the service, transcribed, listed and chosen. */
async function assertTranscribed(mp3, name, { selected = true } = {}) {
  const file = path.join(recordings, mp3);
  const { objects } = await storage();
  const digest = await sha256(file);
  assert.ok(objects.some((object) => object.sha256 === digest), `the service holds the bytes of ${mp3}`);
  const id = await recordFor(name);
  await waitFor(`${name} to be listed`, async () => (await localMarks())[mp3]?.status === 'uploaded');
  const record = await transcript(id);
  assert.equal(record.status, 'completed');
  assert.equal(record.transcript_text, `Local transcript of ${name}.`);
  if (selected) assert.equal(await stored('lastSelectedTranscriptId'), id, `${name} is the selected transcript`);
  return { id, record };
}

// ---------------------------------------------------------------------------------------------------------

// The recordings folder is shared by every full-stack file: what this one records or converts is removed again,
// so that a later file finds the names it expects free.
let recordingsAtStart = new Set();

before(async () => {
  recordingsAtStart = new Set(await readdir(recordings).catch(() => []));
  scratch = await mkdtemp(path.join(tmpdir(), 'quellary-e2e-capture-'));
  pulse = await startPulse();
  service = await startService();
  // A job lasts long enough for the "Transcribing..." panel to be seen.
  await control({ signIn: 'kite', jobs: { queuedMs: 0, processingMs: 2500 } });
  session = await startProgram({ scriptTimeoutMs: 120_000 });
  await signIn();
});

after(async () => {
  await Promise.all(players.map(stopPlaying));
  if (session) await session.delete();
  service?.kill('SIGTERM');
  if (pulse) {
    const ended = once(pulse, 'exit');
    pulse.kill('SIGTERM');
    await ended;
  }
  if (scratch) await rm(scratch, { recursive: true, force: true });
  const made = (await readdir(recordings).catch(() => [])).filter((name) => !recordingsAtStart.has(name));
  await Promise.all(made.map((name) => rm(path.join(recordings, name), { force: true })));
});

describe('the capture views in the real program', () => {
  test('a system recording of a tone, the microphone switched off and on while it runs, transcribed', async () => {
    const speaker = await play('spk', 440);
    const microphone = await play('micfeed', 1000);
    await openTab('Live recording', 'system-audio');
    await waitForState('system-audio', 'idle');
    await shot('capture-system-idle.png');
    const beforeNames = await mp3sIn();

    const started = await timedClick(inView('system-audio', button('Start live recording')));
    await waitForState('system-audio', 'recording');
    await waitForElapsed('system-audio', 3);
    await shot('capture-system-recording.png');
    await click(inView('system-audio', "//button[@id='system-audio-mic']"));
    assert.equal(await stored('systemMicEnabled'), 'false');
    await waitForElapsed('system-audio', 7);
    await click(inView('system-audio', "//button[@id='system-audio-mic']"));
    assert.equal(await stored('systemMicEnabled'), 'true');
    const recorded = await waitForElapsed('system-audio', 11);
    const stopped = await timedClick(inView('system-audio', button('Stop recording')));

    // No choice is stored: the dialog asks, over the "Converting..." panel.
    await waitFor('the post-recording question', () => hasText('Recording complete'));
    assert.equal(await stateOf('system-audio'), 'processing');
    await click(button('Start transcription'));
    await waitFor('the job', () => hasText('Transcribing...'));
    await shot('capture-system-processing.png');
    await waitForState('system-audio', 'idle', { timeoutMs: 120_000 });
    await Promise.all([stopPlaying(speaker), stopPlaying(microphone)]);

    const mp3 = await newRecording(beforeNames, 'the system recording');
    const { streams, duration } = await probe(path.join(recordings, mp3));
    assert.deepEqual(streams, [['audio', 'mp3', '16000', 1]]);
    assertLength(duration, recorded, stopped.after - started.before);
    await assertTranscribed(mp3, mp3);

    // The speaker's tone throughout; the microphone's tone, then not while "Mic" was off, then again.
    const slices = await tonesBySlice(path.join(recordings, mp3), [440, 1000]);
    const body = slices.slice(2, -1);
    // At most one half second without the speaker: the system capture restarts its mix when "Mic" is switched,
    // and a short gap there is not yet accounted for.
    // A tone heard throughout a half second reads about 0.06; half of that still counts as heard, since a busy
    // machine can cut a little out of either stream (the mix queue keeps at most 200 ms of the microphone).
    const quiet = body.filter(([speakerPower]) => !(speakerPower > 0.03)).length;
    assert.ok(quiet <= 1, `the speaker is heard throughout: ${body.map(([speakerPower]) => speakerPower.toFixed(2)).join(' ')}`);
    const mic = body.map(([, micPower]) => (micPower > 0.03 ? 'on' : micPower < 0.01 ? 'off' : '?'));
    // An unclear half second between two of the same kind splits no run.
    const definite = mic.filter((value) => value !== '?');
    const runs = definite.filter((value, i) => value !== definite[i - 1]);
    assert.match(runs.join(' '), /on off on/, `the microphone by half second: ${mic.join(' ')}`);
  });

  test('a microphone recording with a pause, transcribed', async () => {
    const microphone = await play('micfeed', 880);
    await openTab('Microphone audio', 'mic-controls');
    await waitForState('mic-controls', 'idle');
    await shot('capture-mic-idle.png');
    const beforeNames = await mp3sIn();

    const started = await timedClick(inView('mic-controls', button('Start recording')));
    const deviceLag = watchDeviceStart(started.after);
    await waitForState('mic-controls', 'recording');
    await waitForElapsed('mic-controls', 3);
    await shot('capture-mic-recording.png');
    const paused = await timedClick(inView('mic-controls', button('Pause recording')));
    await waitForState('mic-controls', 'paused');
    const pausedAt = seconds(await elapsedOf('mic-controls'));
    // The time stands while paused: another second of wall time changes nothing.
    const wallAtPause = Date.now();
    await waitFor('a second of pause', async () => Date.now() - wallAtPause > 1500);
    assert.equal(seconds(await elapsedOf('mic-controls')), pausedAt);
    const resumed = await timedClick(inView('mic-controls', button('Resume recording')));
    await waitForState('mic-controls', 'recording');
    const recorded = await waitForElapsed('mic-controls', pausedAt + 4);
    const stopped = await timedClick(inView('mic-controls', button('Stop recording')));

    await waitFor('the job', () => hasText('Transcribing...'));
    await shot('capture-mic-processing.png');
    await waitForState('mic-controls', 'idle', { timeoutMs: 120_000 });
    await stopPlaying(microphone);

    const mp3 = await newRecording(beforeNames, 'the microphone recording');
    const { streams, duration } = await probe(path.join(recordings, mp3));
    assert.deepEqual(streams, [['audio', 'mp3', '16000', 1]]);
    // At least the pause that surely passed between the two clicks is left out.
    assertLength(duration, recorded, stopped.after - started.before - (resumed.before - paused.after), deviceLag());
    await assertTranscribed(mp3, mp3);
  });

  test('a long video picked with "Browse Files" goes up in parts; a drop while it runs joins the batch', async () => {
    const videos = path.join(setting('HOME'), 'Videos');
    await mkdir(videos, { recursive: true });
    // 56 minutes of sound: its MP3 at 8,000 bytes a second is above the single-upload limit.
    const long = path.join(videos, 'lecture.mkv');
    await run('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'color=size=32x32:rate=1', '-f', 'lavfi', '-i', 'sine=frequency=520:sample_rate=8000',
      '-t', '3360', '-c:v', 'mpeg4', '-c:a', 'pcm_s16le', '-ac', '1', '-shortest', '-y', long,
    ]);
    const short = path.join(videos, 'clip.mp4');
    await run('ffmpeg', [
      '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=15', '-f', 'lavfi', '-i', 'sine=frequency=550:sample_rate=48000',
      '-t', '8', '-c:v', 'mpeg4', '-c:a', 'aac', '-shortest', '-y', short,
    ]);

    await openTab('Files (', 'upload-zone');
    await waitForState('upload-zone', 'idle');
    await shot('capture-upload-idle.png');
    const beforeNames = await mp3sIn();

    await scriptDialogs(session, [{ accept: true, paths: [long] }]);
    await click(inView('upload-zone', button('Browse Files')));
    await waitForState('upload-zone', 'busy');
    const [picked] = await dialogCalls(session);
    assert.equal(picked.command, 'open');
    assert.equal(picked.args.multiple, true);
    assert.deepEqual(picked.args.filters.map((filter) => filter.name), ['Audio & Video', 'All Files']);
    await endDialogScript(session);
    await shot('capture-upload-processing.png');

    // Dropped on the window while the first file is converted: it waits its turn, then runs.
    await dropPaths(session, [short]);
    await waitFor('the clip to be listed', async () => (await localMarks())['clip.mp3']?.status === 'uploaded', { timeoutMs: 600_000 });
    await waitForState('upload-zone', 'idle', { timeoutMs: 60_000 });
    await shot('capture-upload-listed.png');

    const fresh = (await mp3sIn()).filter((name) => !beforeNames.includes(name)).sort();
    assert.deepEqual(fresh, ['clip.mp3', 'lecture.mp3']);
    const large = path.join(recordings, 'lecture.mp3');
    const { size } = await stat(large);
    assert.ok(size > MULTIPART_ABOVE, `the MP3 has ${size} bytes`);
    assert.deepEqual((await probe(large)).streams, [['audio', 'mp3', '16000', 1]]);
    const lecture = await assertTranscribed('lecture.mp3', 'lecture.mkv', { selected: false });
    await assertTranscribed('clip.mp3', 'clip.mp4');
    // In order: the picked file was finished before the dropped one was begun.
    const log = await requestLog();
    const created = log.filter((entry) => entry.method === 'POST' && entry.path === '/api/transcripts').map((entry) => entry.body.filename);
    assert.deepEqual(created.slice(-2), ['lecture.mkv', 'clip.mp4']);
    // The large one went up in parts, joined into the object that holds its bytes.
    const { uploads, objects } = await storage();
    const digest = await sha256(large);
    const joined = objects.find((object) => object.sha256 === digest);
    assert.ok(uploads.some((upload) => upload.key === joined.key && upload.state === 'completed'), 'a completed multipart upload');
    assert.ok(lecture.record.audio_url?.endsWith(joined.key));
  });

  test('two recordings of one minute: the second, saved locally, keeps its own row beside the first one\'s transcript', async () => {
    const speaker = await play('spk', 500);
    await openTab('Live recording', 'system-audio');
    await waitForState('system-audio', 'idle');
    // The clock's minute names a recording: both start within the same one, so the folder gives the second the
    // first one's name with "_2".
    await waitFor('the first part of a minute', () => new Date().getSeconds() < 40, { timeoutMs: 70_000 });
    const names = [];
    for (const which of ['first', 'second']) {
      const beforeNames = await mp3sIn();
      await click(inView('system-audio', button('Start live recording')));
      await waitForElapsed('system-audio', 2);
      await click(inView('system-audio', button('Stop recording')));
      await waitFor('the post-recording question', () => hasText('Recording complete'));
      await click(button('Save locally'));
      await waitForState('system-audio', 'idle');
      names.push(await newRecording(beforeNames, `the ${which} recording`));
    }
    await stopPlaying(speaker);
    const [first, second] = names;
    assert.equal(second.replace(/_\d+\.mp3$/, ''), first.replace(/(_\d+)?\.mp3$/, ''), `${second} is named after ${first}`);

    // The first is sent from the list and transcribed; the second stays on this machine.
    await waitFor('the first recording in the list', async () => (await badgeOf(first)) === 'local');
    assert.ok(await clickInRow(first, 'Upload to server'));
    await waitFor('the first recording transcribed', async () => (await badgeOf(first)) === 'completed', { timeoutMs: 90_000 });

    // A new start of the page joins the recordings folder with the service's list again.
    await session.execute('location.reload();');
    await waitFor('the signed-in screen again', () => hasText('kite@quellary.test'));
    await waitFor('the first recording\'s transcript', async () => (await badgeOf(first)) === 'completed', { timeoutMs: 30_000 });
    await waitFor('the second recording, saved locally', async () => (await badgeOf(second)) === 'local', { timeoutMs: 30_000 });
    await shot('capture-same-minute-listed.png');
    const marks = await localMarks();
    assert.equal(marks[first]?.status, 'uploaded');
    assert.equal(marks[second]?.status, 'saved_locally');
  });

  test('a sign-out during a recording keeps its file, listed as saved locally after the next sign-in', async () => {
    const microphone = await play('micfeed', 660);
    await openTab('Microphone audio', 'mic-controls');
    await waitForState('mic-controls', 'idle');
    const beforeNames = await mp3sIn();
    await click(inView('mic-controls', button('Start recording')));
    await waitForElapsed('mic-controls', 3);

    // Signing out reloads the page, so the recorder never sees itself go: the page after it stops what was
    // left recording once the recorder is back, and keeps the file as saved locally.
    await signOut();
    await signIn();
    const mp3 = await newRecording(beforeNames, 'the recording to be stopped');
    await waitFor('the recording to be kept', async () => (await localMarks())[mp3]?.status === 'saved_locally');
    const { streams } = await probe(path.join(recordings, mp3));
    assert.deepEqual(streams, [['audio', 'mp3', '16000', 1]]);
    const mark = (await localMarks())[mp3];
    assert.equal(mark.outputFormat, 'plain');
    assert.ok(mark.durationSeconds >= 2, `kept with ${mark.durationSeconds} s`);
    // Nothing is left recording: the recorder starts again at once.
    await openTab('Microphone audio', 'mic-controls');
    await click(inView('mic-controls', button('Start recording')));
    await waitForState('mic-controls', 'recording');
    await click(inView('mic-controls', button('Stop recording')));
    await waitForState('mic-controls', 'idle', { timeoutMs: 120_000 });
    await stopPlaying(microphone);
    await signOut();
  });
});
