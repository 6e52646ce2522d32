// Files through the transcription pipeline in the real program, against the local service: the host converts an
// MP3 and a video into the recordings folder, the page reads each converted MP3 through the host and the service
// transcribes it. The page's side is web/e2e/pipeline-page.ts, built here with this run's service origin and put
// into the program's page. One program start for the file.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startProgram, waitForStartPage } from './program.mjs';
import { setting } from './webdriver.mjs';

const artifacts = setting('QUELLARY_ARTIFACTS');
const dataHome = setting('QUELLARY_DATA_HOME');
const home = setting('HOME');

const run = promisify(execFile);
const root = fileURLToPath(new URL('../../', import.meta.url));
const recordings = path.join(dataHome, 'Quellary', 'recordings');
const USER = { token: 'local-token-kite', userId: 'user-kite', email: 'kite@quellary.test', name: 'Kai Kite', image: null, plan: 'kite' };

let scratch;
let service;
let origin;
let session;
// The page's local storage as the program started with it, so that the file leaves it so.
let storageAtStart;
// The files this file put on the machine, removed at its end.
const madeFiles = [];

async function startService() {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', '0', '--storage-dir', path.join(scratch, 'storage')], {
    cwd: path.join(root, 'tools', 'local-service'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the local service ended (${code})`)));
    createInterface({ input: child.stdout }).once('line', resolve);
  });
  return { child, origin: /^listening on (\S+)$/.exec(line)[1] };
}

async function control(method, route, body) {
  const response = await fetch(origin + route, {
    method,
    ...(body === undefined ? {} : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
  });
  assert.ok(response.ok, `${method} ${route}: ${response.status}`);
  return response.json();
}

/** The page script, built against this run's service. */
async function buildPageScript() {
  const out = path.join(scratch, 'page');
  await run(path.join(root, 'web', 'node_modules', '.bin', 'vite'), ['build', '--config', 'e2e/vite.pipeline-page.config.ts'], {
    cwd: path.join(root, 'web'),
    env: { ...process.env, NODE_ENV: 'production', VITE_SERVICE_ORIGIN: origin, QUELLARY_PIPELINE_PAGE_OUT: out },
  });
  return readFile(path.join(out, 'pipeline-page.js'), 'utf8');
}

/** What ffprobe says of a file's audio (and whether it has video). */
async function probe(file) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name,sample_rate,channels', '-of', 'json', file]);
  return JSON.parse(stdout).streams;
}

before(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), 'quellary-e2e-pipeline-'));
  service = await startService();
  origin = service.origin;
  await control('PATCH', '/__control', { jobs: { queuedMs: 0, processingMs: 0 } });
  const script = await buildPageScript();

  // The user's own files, outside the program's folders: a voice-like tone as MP3, and a video with sound.
  const videos = path.join(home, 'Videos');
  await mkdir(videos, { recursive: true });
  madeFiles.push(path.join(videos, 'talk.mp3'), path.join(videos, 'clip.mp4'));
  await run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=330:sample_rate=44100', '-t', '12', '-ac', '2', '-b:a', '128k', '-y', path.join(videos, 'talk.mp3')]);
  await run('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=15', '-f', 'lavfi', '-i', 'sine=frequency=550:sample_rate=48000',
    '-t', '8', '-c:v', 'mpeg4', '-c:a', 'aac', '-shortest', '-y', path.join(videos, 'clip.mp4'),
  ]);

  session = await startProgram({ scriptTimeoutMs: 120_000 });
  await waitForStartPage(session);
  storageAtStart = await session.execute('return JSON.stringify(Object.entries(localStorage));');
  await session.execute(`${script}\nreturn true;`);
  const signedIn = await session.executeAsync(
    `const [user, done] = arguments;
     window.__quellaryPipelineE2E.signIn(user).then(() => done(true), (e) => done(String(e)));`,
    USER,
  );
  assert.equal(signedIn, true);
  // The screenshot needs the main window shown.
  await session.executeAsync(
    `const done = arguments[0];
     window.__QUELLARY_IPC__.invoke('close_splashscreen', {}).then(() => done(true), (e) => done(String(e)));`,
  );
});

after(async () => {
  if (session) {
    // Signed out again, and no map of recordings that are gone: the next file finds the program as this one did.
    if (storageAtStart !== undefined) {
      await session.execute(
        `localStorage.clear();
         for (const [key, value] of JSON.parse(arguments[0])) localStorage.setItem(key, value);
         return true;`,
        storageAtStart,
      );
    }
    await session.delete();
  }
  await Promise.all(madeFiles.map((file) => rm(file, { force: true })));
  if (service) {
    const ended = new Promise((resolve) => service.child.once('exit', resolve));
    service.child.kill('SIGTERM');
    await ended;
  }
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

const runFile = (file, name) =>
  session.executeAsync(
    `const [file, name, done] = arguments;
     window.__quellaryPipelineE2E.runFile(file, name).then(done, (e) => done({ error: String(e) }));`,
    file,
    name,
  );

describe('the file view’s run in the real program', () => {
  test('an MP3 and a video: each converted by the host, uploaded, transcribed and listed', async () => {
    const cases = [
      { source: path.join(home, 'Videos', 'talk.mp3'), name: 'talk.mp3', converted: 'talk_2.mp3' },
      { source: path.join(home, 'Videos', 'clip.mp4'), name: 'clip.mp4', converted: 'clip.mp3' },
    ];
    // A file of the same name in the recordings folder already: the host's conversion picks the next free name.
    await mkdir(recordings, { recursive: true });
    madeFiles.push(...['talk.mp3', ...cases.map(({ converted }) => converted)].map((name) => path.join(recordings, name)));
    await writeFile(path.join(recordings, 'talk.mp3'), 'an older recording');

    const start = await control('GET', '/__control');
    for (const { source, name, converted } of cases) {
      const outcome = await runFile(source, name);
      assert.equal(outcome.error, undefined, outcome.error);
      assert.deepEqual(outcome.toasts, [], `${name}: ${JSON.stringify(outcome.toasts)}`);
      assert.deepEqual([outcome.refused, outcome.dialogs], [false, []]);
      assert.deepEqual(outcome.stages, ['preparing', 'uploading', 'transcribing']);
      const entry = outcome.recordings.find((listed) => listed.name === name);
      assert.ok(entry, `${name} is listed`);
      assert.equal(entry.transcriptText, `Local transcript of ${name}.`);
      assert.equal(entry.localFilePath, path.join(recordings, converted));
      assert.deepEqual(outcome.map[converted], { status: 'uploaded' });

      // The host's MP3: 16 kHz mono, without the video; the service holds exactly its bytes.
      const streams = await probe(path.join(recordings, converted));
      assert.deepEqual(streams.map((s) => [s.codec_type, s.codec_name, s.sample_rate, s.channels]), [['audio', 'mp3', '16000', 1]]);
      const { objects } = await control('GET', '/__control/storage');
      const size = (await stat(path.join(recordings, converted))).size;
      assert.ok(objects.some((object) => object.size === size), `${converted} (${size} bytes) is stored`);
    }
    await writeFile(path.join(artifacts, 'pipeline-listed.png'), await session.screenshot());

    // The service charged what the pipeline reported: the converted MP3's length at 8,000 bytes a second.
    const end = await control('GET', '/__control');
    const seconds = await Promise.all(
      cases.map(async ({ converted }) => Math.floor((await stat(path.join(recordings, converted))).size / 8000)),
    );
    const charged = start.balances.kite.transcription_minutes_remaining - end.balances.kite.transcription_minutes_remaining;
    assert.ok(Math.abs(charged - (seconds[0] + seconds[1]) / 60) < 1e-6, `charged ${charged} minutes`);
  });
});
