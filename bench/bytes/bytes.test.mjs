// Byte-path benchmark, not a test: what the page of the real program pays to read a large file with
// plugin:fs|read_file, to write one with plugin:fs|write_file, and to fetch one from the local-file address,
// each beside the plain tool doing the same work on the same file in the same run (cat, cp, curl from a plain
// local HTTP server), interleaved. Run by `make bench` through tests/e2e/run_e2e.sh; prints plain lines.
import { execFile } from 'node:child_process';
import { createReadStream, readdirSync, readFileSync } from 'node:fs';
import { mkdir, rm, stat, writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { Session, setting, waitFor } from '../../tests/e2e/webdriver.mjs';

const run = promisify(execFile);
const MIB = 1 << 20;
const READ_MIB = 300;
const WRITE_MIB = 100;
const RUNS = 3;

const program = setting('QUELLARY_PROGRAM');
const home = setting('HOME');
// Within the program data folder, which the page may read and the local-file address serves.
const folder = path.join(setting('QUELLARY_DATA_HOME'), 'Quellary', 'recordings');
const large = path.join(folder, 'bench large.mp3');

let session;
let hostPid;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

// Peak resident memory (VmHWM) of a process, MiB.
function peakMib(pid) {
  const match = /^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) / 1024 : 0;
}

// Processes by parent, from /proc.
function children(parent) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === parent) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function programPid() {
  let found = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === program) found = Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The web processes' highest peak: the main page's is the one that held the bytes.
function webPeakMib() {
  return Math.max(
    0,
    ...children(hostPid)
      .filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
        } catch {
          return false;
        }
      })
      .map(peakMib),
  );
}

before(async () => {
  await mkdir(folder, { recursive: true });
  await run('dd', ['if=/dev/urandom', `of=${large}`, 'bs=1M', `count=${READ_MIB}`, 'status=none']);
  session = await Session.start(setting('QUELLARY_WEBDRIVER_URL'), {
    browserName: 'quellary',
    'webkitgtk:browserOptions': { binary: setting('QUELLARY_PROGRAM_WRAPPER'), args: [program, '--automation'] },
    timeouts: { script: 600_000, pageLoad: 120_000, implicit: 0 },
  });
  await waitFor('the start page', async () => (await session.url()).startsWith('app://localhost/'));
  hostPid = programPid();
});

after(async () => {
  if (session) await session.delete();
  await rm(large, { force: true });
});

// Runs in the page: the call's wall time in the page's clock, and the length it received.
const TIMED_READ = `
  const [target, done] = arguments;
  const start = performance.now();
  window.__QUELLARY_IPC__.invoke('plugin:fs|read_file', { path: target }).then(
    (value) => done({ seconds: (performance.now() - start) / 1000, bytes: value.byteLength }),
    (reason) => done({ failed: String(reason) }));`;

const TIMED_WRITE = `
  const [target, mib, done] = arguments;
  const bytes = new Uint8Array(mib << 20);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
  const start = performance.now();
  window.__QUELLARY_IPC__.invoke('plugin:fs|write_file', { path: target }, { body: bytes }).then(
    () => done({ seconds: (performance.now() - start) / 1000 }), (reason) => done({ failed: String(reason) }));`;

const TIMED_FETCH = `
  const [address, done] = arguments;
  const start = performance.now();
  fetch(address, { cache: 'no-store' }).then((r) => r.arrayBuffer()).then(
    (body) => done({ seconds: (performance.now() - start) / 1000, bytes: body.byteLength }),
    (reason) => done({ failed: String(reason) }));`;

async function timed(tool, args) {
  const start = process.hrtime.bigint();
  await run(tool, args, { maxBuffer: 1024 });
  return seconds(start);
}

function check(outcome, what) {
  if (outcome.failed) throw new Error(`${what} failed: ${outcome.failed}`);
  return outcome;
}

const line = (what, mib, ours, theirs, tool, goal) =>
  console.log(
    `${what} of ${mib} MiB: ${(mib / ours).toFixed(0)} MiB/s vs ${tool} ${(mib / theirs).toFixed(0)} MiB/s: ` +
      `ratio ${(theirs / ours).toFixed(2)} (goal >= ${goal}; median of ${RUNS})`,
  );

// Resident memory now (VmRSS) of a process, MiB.
function residentMib(pid) {
  const match = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) / 1024 : 0;
}

const webProcesses = () =>
  children(hostPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });

test('read_file, write_file and the local-file address beside cat, cp and curl', async () => {
  await run('sh', ['-c', 'cat "$0" >/dev/null', large]); // into the page cache for both sides
  // Memory first, on the first read of all: later reads would find buffers of earlier ones not yet collected.
  const hostBefore = residentMib(hostPid);
  const webBefore = Math.max(0, ...webProcesses().map(residentMib));
  const first = check(await session.executeAsync(TIMED_READ, large), 'read_file');
  if (first.bytes !== READ_MIB * MIB) throw new Error(`read_file gave ${first.bytes} bytes`);
  const hostPeak = peakMib(hostPid);
  const webPeak = webPeakMib();
  console.log(
    `read_file of ${READ_MIB} MiB: peak memory ${hostPeak.toFixed(0)} MiB in the host ` +
      `(${hostBefore.toFixed(0)} MiB before), ${webPeak.toFixed(0)} MiB in the web process ` +
      `(${webBefore.toFixed(0)} MiB before): ratios ${(hostPeak / READ_MIB).toFixed(2)} and ` +
      `${(webPeak / READ_MIB).toFixed(2)} of the file (goal <= 1.5 each)`,
  );

  const reads = [];
  const cats = [];
  for (let i = 0; i < RUNS; i += 1) {
    const read = check(await session.executeAsync(TIMED_READ, large), 'read_file');
    if (read.bytes !== READ_MIB * MIB) throw new Error(`read_file gave ${read.bytes} bytes`);
    reads.push(read.seconds);
    cats.push(await timed('sh', ['-c', 'cat "$0" >/dev/null', large]));
  }
  line('read_file', READ_MIB, median(reads), median(cats), 'cat', 0.5);

  const written = path.join(home, 'bench written.bin');
  const source = path.join(home, 'bench source.bin');
  const copied = path.join(home, 'bench copied.bin');
  await run('dd', ['if=/dev/zero', `of=${source}`, 'bs=1M', `count=${WRITE_MIB}`, 'status=none']);
  const writes = [];
  const cps = [];
  for (let i = 0; i < RUNS; i += 1) {
    writes.push(check(await session.executeAsync(TIMED_WRITE, written, WRITE_MIB), 'write_file').seconds);
    cps.push(await timed('cp', [source, copied]));
    await Promise.all([rm(written, { force: true }), rm(copied, { force: true })]);
  }
  await rm(source, { force: true });
  line('write_file', WRITE_MIB, median(writes), median(cps), 'cp', 0.5);

  // A plain local HTTP server: the file streamed as it is. curl reads the same file from it and from the
  // local-file address; the page's own fetch of the address is shown beside.
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Length': String(READ_MIB * MIB), 'Content-Type': 'audio/mpeg' });
    createReadStream(large, { highWaterMark: 1 << 20 }).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const plain = `http://127.0.0.1:${server.address().port}/large.mp3`;
  const base = await session.execute('return window.__QUELLARY_IPC__.localFileBase;');
  const address = base + encodeURIComponent(large);
  const ours = [];
  const curls = [];
  const fetches = [];
  try {
    for (let i = 0; i < RUNS; i += 1) {
      ours.push(await timed('curl', ['-s', '-f', '-o', '/dev/null', address]));
      curls.push(await timed('curl', ['-s', '-f', '-o', '/dev/null', plain]));
      const got = check(await session.executeAsync(TIMED_FETCH, address), 'the local-file address');
      if (got.bytes !== READ_MIB * MIB) throw new Error(`the local-file address gave ${got.bytes} bytes`);
      fetches.push(got.seconds);
    }
  } finally {
    server.close();
  }
  line('local-file address (curl)', READ_MIB, median(ours), median(curls), 'curl from a plain local HTTP server', 0.8);
  console.log(
    `local-file address of ${READ_MIB} MiB fetched by the page: ${(READ_MIB / median(fetches)).toFixed(0)} MiB/s ` +
      `(median of ${RUNS})`,
  );
  await stat(large);
});
