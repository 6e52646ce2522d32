// Capture benchmark, not a test: a 10-minute system recording with the microphone mixed in, from the click on
// "Stop" in the real program's dashboard to the transcript listed, against the sum of its parts measured alone in
// the same run: the host's stop and conversion of a recording as long, one upload of the same MP3 with curl, and
// the local service's job on it. The difference is what the page's own steps cost. Run by `make bench` through
// tests/e2e/run_e2e.sh; prints plain lines. QUELLARY_BENCH_RECORDING_S shortens the recording for a trial.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { desktopMark, waitForBrowserVisit } from '../../tests/e2e/hooks.mjs';
import { Session, setting, waitFor } from '../../tests/e2e/webdriver.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const program = setting('QUELLARY_PROGRAM');
const wrapper = setting('QUELLARY_PROGRAM_WRAPPER');
const driverUrl = setting('QUELLARY_WEBDRIVER_URL');
const dataHome = setting('QUELLARY_DATA_HOME');
const serviceOrigin = process.env.QUELLARY_SERVICE_ORIGIN ?? 'http://127.0.0.1:4780';
const RECORDING_S = Number(process.env.QUELLARY_BENCH_RECORDING_S ?? 600);
const TOKEN = 'local-token-kite';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

const run = promisify(execFile);
const recordings = path.join(dataHome, 'Quellary', 'recordings');
const auth = { Authorization: `Bearer ${TOKEN}` };
const json = { ...auth, 'Content-Type': 'application/json' };
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const INVOKE = `
  const [cmd, args, done] = arguments;
  const started = performance.now();
  window.__QUELLARY_IPC__.invoke(cmd, args).then(
    (value) => done({ value, ms: performance.now() - started }),
    (reason) => done({ error: String(reason) }));`;

// Clicks the view's stop and waits, in the page, for a new MP3 to be marked uploaded: the pipeline marks it right
// after the transcript is listed.
const STOP_TO_LISTED = `
  const done = arguments[0];
  const marks = () => JSON.parse(localStorage.getItem('quellary_local_recordings') ?? '{}');
  const uploaded = (all) => Object.keys(all).filter((name) => all[name].status === 'uploaded');
  const before = new Set(uploaded(marks()));
  const stop = document.querySelector('[data-view="system-audio"] button[aria-label="Stop recording"]');
  const started = performance.now();
  stop.click();
  const timer = setInterval(() => {
    const name = uploaded(marks()).find((listed) => !before.has(listed));
    if (name) {
      clearInterval(timer);
      done({ ms: performance.now() - started, name });
    }
  }, 5);`;

async function startPulse(scratch) {
  const child = spawn('pulseaudio', ['-n', '-F', path.join(root, 'tests', 'integration', 'quellary-ci.pa'), '--daemonize=no',
    '--exit-idle-time=-1', `--log-target=file:${path.join(scratch, 'pulse.log')}`], { stdio: 'ignore' });
  await waitFor('the sound server', () => run('pactl', ['info']).then(() => true, () => false));
  return child;
}

async function play(scratch, sink, frequency) {
  const file = path.join(scratch, `tone-${frequency}.wav`);
  await run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=${frequency}:sample_rate=48000`, '-t', String(RECORDING_S * 3 + 120), '-ac', '1', '-y', file]);
  return spawn('paplay', [`--device=${sink}`, file], { stdio: 'ignore' });
}

async function startService() {
  const child = spawn(path.join(root, 'tools/local-service/node_modules/.bin/tsx'), ['src/main.ts', '--port', new URL(serviceOrigin).port], {
    cwd: path.join(root, 'tools/local-service'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [first] = await once(createInterface({ input: child.stdout }), 'line');
  assert.equal(first, `listening on ${serviceOrigin}`);
  return child;
}

const stop = async (child) => {
  if (!child || child.exitCode !== null) return;
  const ended = once(child, 'exit');
  child.kill('SIGTERM');
  await ended;
};

test(`stop to listed for a ${RECORDING_S} s system recording with the microphone mixed in`, { timeout: (RECORDING_S * 2 + 900) * 1000 }, async () => {
  const scratch = await mkdtemp(path.join(tmpdir(), 'quellary-capture-bench-'));
  const pulse = await startPulse(scratch);
  const players = [await play(scratch, 'spk', 440), await play(scratch, 'micfeed', 1000)];
  const service = await startService();
  const session = await Session.start(driverUrl, {
    browserName: 'quellary',
    'webkitgtk:browserOptions': { binary: wrapper, args: [program, '--automation'] },
    timeouts: { script: 900_000, pageLoad: 120_000, implicit: 0 },
  });
  const click = async (xpath) => {
    const found = await session.call('POST', '/element', { using: 'xpath', value: xpath });
    await session.call('POST', `/element/${found[ELEMENT_KEY]}/click`, {});
  };
  const hasText = async (text) => (await session.execute('return document.body.innerText;')).includes(text);
  try {
    await fetch(`${serviceOrigin}/__control`, { method: 'PATCH', headers: json, body: JSON.stringify({ signIn: 'kite', jobs: { queuedMs: 0, processingMs: 0 } }) });
    await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
    const mark = await desktopMark();
    await click("//button[normalize-space(.)='Continue to sign in']");
    await waitForBrowserVisit('the sign-in page', (visit) => visit.url.startsWith(`${serviceOrigin}/desktop-callback`), mark);
    await waitFor('the signed-in screen', () => hasText('kite@quellary.test'));

    // The host's stop and conversion alone: a recording as long, through the bridge.
    const started = await session.executeAsync(INVOKE, 'start_system_recording', { micDeviceId: '', micEnabled: true });
    assert.equal(started.error, undefined, started.error);
    await pause(RECORDING_S * 1000);
    const hostStop = await session.executeAsync(INVOKE, 'stop_system_recording', {});
    assert.equal(hostStop.error, undefined, hostStop.error);

    // The whole road: the view records, and after the stop transcribes at once (the stored choice).
    await session.execute("localStorage.setItem('quellary_post_recording_action', 'transcribe'); localStorage.setItem('systemMicEnabled', 'true');");
    await click("//nav//button[contains(normalize-space(.), 'Live recording')]");
    await click("//div[@data-view='system-audio']//button[@aria-label='Start live recording']");
    await waitFor('the recording', async () => (await session.execute('return document.querySelector(\'[data-view="system-audio"]\').dataset.state;')) === 'recording');
    await pause(RECORDING_S * 1000);
    const road = await session.executeAsync(STOP_TO_LISTED);
    const mp3 = path.join(recordings, road.name);
    const bytes = await readFile(mp3);

    // One upload of the same MP3 alone, as curl sends it to a presigned address.
    const presigned = await (await fetch(`${serviceOrigin}/api/storage/presign`, {
      method: 'POST', headers: json, body: JSON.stringify({ filename: road.name, contentType: 'audio/mpeg' }),
    })).json();
    const { stdout } = await run('curl', ['-sS', '-f', '-T', mp3, '-o', '/dev/null', '-w', '%{time_total}', presigned.uploadUrl]);
    const uploadMs = Number(stdout) * 1000;

    // The service's job on it alone, polled as fast as it answers.
    const { objects } = await (await fetch(`${serviceOrigin}/__control/storage`)).json();
    const digest = createHash('sha256').update(bytes).digest('hex');
    const key = objects.find((object) => object.sha256 === digest).key;
    const id = randomUUID();
    const hours = bytes.length / 8000 / 3600;
    await fetch(`${serviceOrigin}/api/transcripts`, { method: 'POST', headers: json, body: JSON.stringify({ id, filename: road.name, duration: hours }) });
    const jobStarted = performance.now();
    const { job_id: job } = await (await fetch(`${serviceOrigin}/api/transcribe-job`, {
      method: 'POST', headers: json, body: JSON.stringify({ transcript_id: id, r2_key: key, duration_hours: hours, language: 'auto', output_format: 'plain' }),
    })).json();
    await waitFor('the job alone', async () => (await (await fetch(`${serviceOrigin}/api/job-status/${job}`, { headers: auth })).json()).status === 'completed', { intervalMs: 5 });
    const jobMs = performance.now() - jobStarted;

    const parts = hostStop.ms + uploadMs + jobMs;
    console.log(`capture: ${RECORDING_S} s system recording with the microphone mixed in, ${(bytes.length / 1e6).toFixed(1)} MB MP3`);
    console.log(`capture: stop click to transcript listed ${road.ms.toFixed(0)} ms`);
    console.log(`capture: parts alone ${parts.toFixed(0)} ms (host stop and conversion ${hostStop.ms.toFixed(0)} ms, upload ${uploadMs.toFixed(0)} ms, job ${jobMs.toFixed(0)} ms)`);
    console.log(`capture: the page's own steps ${(road.ms - parts).toFixed(0)} ms`);
  } finally {
    await session.delete();
    await Promise.all([...players.map(stop), stop(service)]);
    await stop(pulse);
    await rm(scratch, { recursive: true, force: true });
  }
});
