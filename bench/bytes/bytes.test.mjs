// Byte-path benchmark, not a test: what the page of the real program pays to read a large file with
// plugin:fs|read_file, to write one with plugin:fs|write_file, and to fetch one from the local-file address,
// each beside the plain tool doing the same work on the same file in the same run (cat, cp, curl from a plain
// local HTTP server), interleaved. Run by `make bench` through tests/e2e/run_e2e.sh; prints plain lines.
//
// Each comparison is also printed beside a plain tool that does the whole of the page's work: the page must
// end up holding the file's bytes in memory of its own (dd reading the file in one block does too, where cat
// streams it through one small buffer), and write_file makes its file durable before it takes the old one's
// place (cp followed by a sync of the copy does too). Memory is shown both as the process's peak and as what
// the read added to it: the web process's own size before the read is the page's, not the byte path's.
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
const RUNS = 5;
// dd's one block of the file's size: the whole file in dd's memory at once, as the page holds it.
const WHOLE_BLOCK = ['count=1', 'iflag=fullblock', 'status=none'];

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

// The page's bytes are made once and kept, as cp's source file is: every run writes the same memory.
const TIMED_WRITE = `
  const [target, mib, done] = arguments;
  if (!(window.__benchBody instanceof Uint8Array) || window.__benchBody.length !== mib << 20) {
    window.__benchBody = new Uint8Array(mib << 20);
    for (let i = 0; i < window.__benchBody.length; i += 4096) window.__benchBody[i] = i & 255;
  }
  const bytes = window.__benchBody;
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
  console.log(
    `read_file of ${READ_MIB} MiB: memory added by the read ${Math.max(0, hostPeak - hostBefore).toFixed(0)} MiB ` +
      `in the host, ${Math.max(0, webPeak - webBefore).toFixed(0)} MiB in the web process: ratios ` +
      `${(Math.max(0, hostPeak - hostBefore) / READ_MIB).toFixed(2)} and ` +
      `${(Math.max(0, webPeak - webBefore) / READ_MIB).toFixed(2)} of the file (the page holds it once: 1.00)`,
  );

  const reads = [];
  const cats = [];
  const holds = [];
  const readOnce = async () => {
    const read = check(await session.executeAsync(TIMED_READ, large), 'read_file');
    if (read.bytes !== READ_MIB * MIB) throw new Error(`read_file gave ${read.bytes} bytes`);
    reads.push(read.seconds);
  };
  // The order turns each run, so that none of the three always finds the memory the one before it let go.
  const tools = [
    readOnce,
    async () => cats.push(await timed('sh', ['-c', 'cat "$0" >/dev/null', large])),
    async () => holds.push(await timed('dd', [`if=${large}`, 'of=/dev/null', `bs=${READ_MIB}M`, ...WHOLE_BLOCK])),
  ];
  for (let i = 0; i < RUNS; i += 1) {
    for (let k = 0; k < tools.length; k += 1) await tools[(i + k) % tools.length]();
  }
  line('read_file', READ_MIB, median(reads), median(cats), 'cat', 0.5);
  line('read_file', READ_MIB, median(reads), median(holds), 'dd holding the file in one block', 0.5);

  const written = path.join(home, 'bench written.bin');
  const source = path.join(home, 'bench source.bin');
  const copied = path.join(home, 'bench copied.bin');
  await run('dd', ['if=/dev/zero', `of=${source}`, 'bs=1M', `count=${WRITE_MIB}`, 'status=none']);
  const writes = [];
  const cps = [];
  const synced = [];
  const steps = [
    async () => writes.push(check(await session.executeAsync(TIMED_WRITE, written, WRITE_MIB), 'write_file').seconds),
    async () => cps.push(await timed('cp', [source, copied])),
    async () => synced.push(await timed('sh', ['-c', 'cp "$0" "$1" && sync "$1"', source, `${copied}.synced`])),
  ];
  for (let i = 0; i < RUNS; i += 1) {
    for (let k = 0; k < steps.length; k += 1) await steps[(i + k) % steps.length]();
    await Promise.all([written, copied, `${copied}.synced`].map((file) => rm(file, { force: true })));
  }
  await rm(source, { force: true });
  line('write_file', WRITE_MIB, median(writes), median(cps), 'cp', 0.5);
  line('write_file', WRITE_MIB, median(writes), median(synced), 'cp with the copy synced', 0.5);

  // A plain local HTTP server: the file streamed as it is. curl reads the same file from it and from the
  // local-file address; the page's own fetch of the address is shown beside.
  const server = http.createServer((request, response) => {
    // Open to the page too, so that its fetch of this server shows what the web view itself pays.
    response.writeHead(200, {
      'Content-Length': String(READ_MIB * MIB),
      'Content-Type': 'audio/mpeg',
      'Access-Control-Allow-Origin': '*',
    });
    createReadStream(large, { highWaterMark: 1 << 20 }).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const plain = `http://127.0.0.1:${server.address().port}/large.mp3`;
  const base = await session.execute('return window.__QUELLARY_IPC__.localFileBase;');
  const address = base + encodeURIComponent(large);
  const ours = [];
  const curls = [];
  const fetches = [];
  const plainFetches = [];
  try {
    for (let i = 0; i < RUNS; i += 1) {
      ours.push(await timed('curl', ['-s', '-f', '-o', '/dev/null', address]));
      curls.push(await timed('curl', ['-s', '-f', '-o', '/dev/null', plain]));
      const got = check(await session.executeAsync(TIMED_FETCH, address), 'the local-file address');
      if (got.bytes !== READ_MIB * MIB) throw new Error(`the local-file address gave ${got.bytes} bytes`);
      fetches.push(got.seconds);
      const plainGot = check(await session.executeAsync(TIMED_FETCH, plain), 'the plain local HTTP server');
      if (plainGot.bytes !== READ_MIB * MIB) throw new Error(`the plain server gave ${plainGot.bytes} bytes`);
      plainFetches.push(plainGot.seconds);
    }
  } finally {
    server.close();
  }
  line('local-file address (curl)', READ_MIB, median(ours), median(curls), 'curl from a plain local HTTP server', 0.8);
  console.log(
    `local-file address of ${READ_MIB} MiB fetched by the page: ${(READ_MIB / median(fetches)).toFixed(0)} MiB/s ` +
      `vs the plain local HTTP server fetched by the page ${(READ_MIB / median(plainFetches)).toFixed(0)} MiB/s ` +
      `(median of ${RUNS})`,
  );
  await stat(large);
});
