// Upload benchmark, not a test: a 100 MiB recording in the recordings folder, read through the host and sent
// to the local service's storage in parts from the real program's page, against `curl -T` of the same bytes to
// the same storage; and the host's peak memory while the page reads the file. Run by `make bench` through
// tests/e2e/run_e2e.sh; prints plain lines.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import { mkdir, mkdtemp, readFile, readdir, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { Session, setting, waitFor } from '../../tests/e2e/webdriver.mjs';

const MIB = 1024 * 1024;
const SIZE_MIB = 100;
const RUNS = 3;
const TOKEN = 'Bearer local-token-kite';
const root = fileURLToPath(new URL('../../', import.meta.url));
const pageScript = path.join(root, 'build', 'bench-upload-page', 'upload-page.js');

const program = setting('QUELLARY_PROGRAM');
const wrapper = setting('QUELLARY_PROGRAM_WRAPPER');
const driverUrl = setting('QUELLARY_WEBDRIVER_URL');
const dataHome = setting('QUELLARY_DATA_HOME');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mibPerSecond = (bytes, ms) => bytes / MIB / (ms / 1000);

/** The local service in a process of its own, with its storage in a scratch folder. */
async function startService(storageDir) {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', '0', '--storage-dir', storageDir], {
    cwd: path.join(root, 'tools', 'local-service'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the local service ended (${code})`)));
    createInterface({ input: child.stdout }).once('line', resolve);
  });
  return { child, origin: /^listening on (\S+)$/.exec(line)[1] };
}

/** The program's own process: its executable, started with this run's data folder. */
async function programPid() {
  const target = path.resolve(program);
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/exe`)) !== target) continue;
      const environment = (await readFile(`/proc/${entry}/environ`, 'utf8')).split('\0');
      if (environment.includes(`XDG_DATA_HOME=${dataHome}`)) return Number(entry);
    } catch {
      // A process that ended meanwhile, or one of another user.
    }
  }
  return undefined;
}

async function memoryMib(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? NaN);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

test(`upload of a ${SIZE_MIB} MiB recording: the page's path in the program against curl -T`, { timeout: 1_800_000 }, async () => {
  const scratch = await mkdtemp(path.join(tmpdir(), 'quellary-upload-bench-'));
  const service = await startService(path.join(scratch, 'storage'));
  const recording = path.join(dataHome, 'Quellary', 'recordings', 'bench-upload.mp3');
  await mkdir(path.dirname(recording), { recursive: true });
  await writeFile(recording, randomBytes(SIZE_MIB * MIB));

  const session = await Session.start(driverUrl, {
    browserName: 'quellary',
    'webkitgtk:browserOptions': { binary: wrapper, args: [program, '--automation'] },
    timeouts: { script: 170_000, pageLoad: 120_000, implicit: 0 },
  });
  try {
    await waitFor('the start page', async () => (await session.url()).startsWith('app://localhost/'));
    await session.execute(`${await readFile(pageScript, 'utf8')}\nreturn true;`);
    assert.equal(await session.execute('return typeof window.__quellaryUploadBench;'), 'object');
    const pid = await programPid();
    assert.ok(pid, 'the program process was not found');

    const runs = [];
    let memory;
    for (let run = 0; run < RUNS; run += 1) {
      // The peak is counted from here: what the host needs for the read alone.
      await writeFile(`/proc/${pid}/clear_refs`, '5');
      const before = await memoryMib(pid);
      const read = await session.executeAsync(
        `const [file, done] = arguments;
         window.__quellaryUploadBench.readRecording(file).then(done, (e) => done({ error: String(e) }));`,
        recording,
      );
      assert.equal(read.error, undefined, read.error);
      assert.equal(read.bytes, SIZE_MIB * MIB);
      const during = await memoryMib(pid);
      if (run === 0) memory = { before: before.rss, peak: during.peak };
      const sent = await session.executeAsync(
        `const [origin, token, key, done] = arguments;
         window.__quellaryUploadBench.uploadHeld(origin, token, key).then(done, (e) => done({ error: String(e) }));`,
        service.origin,
        TOKEN,
        randomUUID(),
      );
      assert.equal(sent.error, undefined, sent.error);
      runs.push({ readMs: read.readMs, uploadMs: sent.uploadMs });
    }

    const curlMs = [];
    for (let run = 0; run < RUNS; run += 1) {
      const presigned = await fetch(`${service.origin}/api/storage/presign`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: TOKEN },
        body: JSON.stringify({ filename: 'bench-upload.mp3', contentType: 'audio/mpeg' }),
      }).then((r) => r.json());
      const { stdout } = await promisify(execFile)('curl', ['-sS', '-f', '-T', recording, '-o', '/dev/null', '-w', '%{time_total}', presigned.uploadUrl]);
      curlMs.push(Number(stdout) * 1000);
    }

    const bytes = SIZE_MIB * MIB;
    const readMs = median(runs.map((r) => r.readMs));
    const uploadMs = median(runs.map((r) => r.uploadMs));
    const pageMs = median(runs.map((r) => r.readMs + r.uploadMs));
    const curl = median(curlMs);
    const page = mibPerSecond(bytes, pageMs);
    const curlRate = mibPerSecond(bytes, curl);
    console.log(`upload: ${SIZE_MIB} MiB recording to the local service's storage (median of ${RUNS})`);
    console.log(`upload: page path in the program ${page.toFixed(1)} MiB/s (host read ${readMs.toFixed(0)} ms + multipart PUTs ${uploadMs.toFixed(0)} ms)`);
    console.log(`upload: curl -T of the same bytes ${curlRate.toFixed(1)} MiB/s (${curl.toFixed(0)} ms)`);
    console.log(`upload: ratio page/curl ${(page / curlRate).toFixed(2)} (goal at least 0.80); the PUTs alone ${(mibPerSecond(bytes, uploadMs) / curlRate).toFixed(2)}`);
    console.log(`upload: host peak memory during the read ${memory.peak.toFixed(0)} MiB (${memory.before.toFixed(0)} MiB before it)`);
  } finally {
    await session.delete();
    const ended = new Promise((resolve) => service.child.once('exit', resolve));
    service.child.kill('SIGTERM');
    await ended;
    await rm(recording, { force: true });
    await rm(scratch, { recursive: true, force: true });
  }
});
