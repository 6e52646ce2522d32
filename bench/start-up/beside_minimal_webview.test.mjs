// Start-up benchmark, not a test: how long the real program takes from its start to the first paint of the
// start page in the main window, and what all its processes hold once idle, each beside the minimal WebKitGTK
// program (bench/minimal_webview.c) showing one local page, started and measured the same way, interleaved.
// Run by `make bench` through tests/e2e/run_e2e.sh; prints plain lines: each run's phases (when the navigation
// began, when the document and its scripts were done, when the page became visible, when it was painted) and
// each process's proportional set size, so that a gap can be traced to where it arises. QUELLARY_BENCH_RUNS
// sets the number of rounds (3), QUELLARY_COMPARE_PROGRAM names another build of the program (an earlier
// commit's, kept beside this one's so that it finds its page extension) to measure in the same rounds.
import { readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { Session, setting, waitFor } from '../../tests/e2e/webdriver.mjs';

const RUNS = Number(process.env.QUELLARY_BENCH_RUNS ?? 3);
// The page's own wait before it hands over from the splash (web/shell/splash.ts): not start-up work.
const HAND_OVER_MS = 800;
// How long both sit idle before their memory is taken.
const IDLE_MS = 3000;

const program = setting('QUELLARY_PROGRAM');
const minimal = setting('QUELLARY_MINIMAL_WEBVIEW');
// Optional: another build of the program (an earlier commit's, say), measured in the same rounds.
const compared = process.env.QUELLARY_COMPARE_PROGRAM;

// The page's own clock in epoch milliseconds, taken after two animation frames: the frame that showed the
// rendered page has been painted by then. With it, where the time went: when the navigation began, when the
// document and its scripts were done, and when the page became visible (the hand-over, for the program).
const PAINTED = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const [navigation] = performance.getEntriesByType('navigation');
    done({
      painted: performance.timeOrigin + performance.now(),
      origin: performance.timeOrigin,
      loaded: performance.timeOrigin + (navigation ? navigation.domContentLoadedEventEnd : 0),
      visible: performance.timeOrigin + (window.__benchVisibleAt ?? 0),
    });
  }));`;

// Notes when the page turns visible; a page visible already has been so since it began.
const WATCH_VISIBLE = `
  window.__benchVisibleAt = document.visibilityState === 'visible' ? 0 : null;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && window.__benchVisibleAt === null) {
      window.__benchVisibleAt = performance.now();
    }
  });`;

const SHOWN = `return document.visibilityState === 'visible' &&
                      (document.getElementById('root')?.childElementCount ?? 0) > 0;`;

// Every process below `root` (the web and network processes) and itself, from /proc.
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

// The newest process whose executable is `binary`.
function processOf(binary) {
  let found = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (argv.includes(binary) && Number(entry) > found) found = Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Proportional set size of the process and all below it, MiB, and of each of them by its executable's name.
function pssMib(root) {
  let kib = 0;
  const parts = [];
  for (const pid of processTree(root)) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (!match) continue;
      kib += Number(match[1]);
      const name = path.basename(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]);
      parts.push(`${name} ${(Number(match[1]) / 1024).toFixed(1)}`);
    } catch {
      // gone meanwhile
    }
  }
  return { total: kib / 1024, parts: parts.join(', ') };
}

async function measure({ browserName, binary, args, prepare }) {
  const started = Date.now();
  const session = await Session.start(setting('QUELLARY_WEBDRIVER_URL'), {
    browserName,
    'webkitgtk:browserOptions': { binary: setting('QUELLARY_PROGRAM_WRAPPER'), args: [binary, ...args] },
    timeouts: { script: 60_000, pageLoad: 120_000, implicit: 0 },
  });
  try {
    if (prepare) await prepare(session);
    await session.execute(WATCH_VISIBLE);
    // The main window stays hidden until the page hands over from the splash; a hidden view is not painted.
    await waitFor('the page to be shown', () => session.execute(SHOWN), { intervalMs: 5 });
    const times = await session.executeAsync(PAINTED);
    await sleep(IDLE_MS);
    const memory = pssMib(processOf(binary));
    return {
      painted: times.painted - started,
      navigation: times.origin - started,
      loaded: times.loaded - started,
      visible: Math.max(times.visible, times.origin) - started,
      pss: memory.total,
      parts: memory.parts,
    };
  } finally {
    // The driver closes the window itself; a program that has already gone with it is no failure here.
    await session.delete().catch(() => {});
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test('start-up to the first paint, and idle memory, beside a minimal WebKitGTK program', async () => {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'quellary-minimal-'));
  const page = path.join(folder, 'index.html');
  await writeFile(
    page,
    '<!doctype html><html><head><meta charset="utf-8"><title>minimal</title></head>' +
      '<body><div id="root"><p>One local page.</p></div></body></html>',
  );
  const host = { browserName: 'quellary', binary: program, args: ['--automation'] };
  const baseline = { browserName: 'minimal-webview', binary: minimal, args: ['--automation', page] };
  const other = compared && { browserName: 'quellary', binary: compared, args: ['--automation'] };
  // One round first that is not counted: each program's files are then read from the page cache, and the
  // program's data folder exists, in every counted round alike.
  for (const each of [baseline, host, other].filter(Boolean)) await measure(each);
  const hostRuns = [];
  const baselineRuns = [];
  const otherRuns = [];
  for (let i = 0; i < RUNS; i += 1) {
    baselineRuns.push(await measure(baseline));
    hostRuns.push(await measure(host));
    if (other) otherRuns.push(await measure(other));
  }
  const hostPaint = median(hostRuns.map((r) => r.painted)) - HAND_OVER_MS;
  const basePaint = median(baselineRuns.map((r) => r.painted));
  const measured = [['program', hostRuns], ['minimal', baselineRuns]];
  if (other) measured.push([`compared build ${compared}`, otherRuns]);
  for (const [name, runs] of measured) {
    const line = (r) =>
      `navigation ${r.navigation.toFixed(0)}, loaded ${r.loaded.toFixed(0)}, ` +
      `visible ${r.visible.toFixed(0)}, ` +
      `painted ${r.painted.toFixed(0)} ms; ${r.pss.toFixed(1)} MiB (${r.parts})`;
    console.log(`${name} runs:\n  ${runs.map(line).join('\n  ')}`);
    const phase = (from, to) => median(runs.map((r) => r[to] - r[from])).toFixed(0);
    console.log(
      `${name}, medians: start to navigation ${median(runs.map((r) => r.navigation)).toFixed(0)} ms, ` +
        `document and its scripts ${phase('navigation', 'loaded')} ms, then visible after ${phase('loaded', 'visible')} ms, ` +
        `then painted after ${phase('visible', 'painted')} ms; first paint ${median(runs.map((r) => r.painted)).toFixed(0)} ms, ` +
        `${median(runs.map((r) => r.pss)).toFixed(1)} MiB`,
    );
  }
  const hostPss = median(hostRuns.map((r) => r.pss));
  const basePss = median(baselineRuns.map((r) => r.pss));
  console.log(
    `start-up to first paint: ${hostPaint.toFixed(0)} ms (without the page's ${HAND_OVER_MS} ms hand-over) vs ` +
      `${basePaint.toFixed(0)} ms minimal WebKitGTK program: ratio ${(hostPaint / basePaint).toFixed(2)} (goal <= 1.10; median of ${RUNS})`,
  );
  console.log(
    `idle memory (PSS of all processes): ${hostPss.toFixed(1)} MiB vs ${basePss.toFixed(1)} MiB minimal ` +
      `WebKitGTK program: ratio ${(hostPss / basePss).toFixed(2)} (goal <= 1.10; median of ${RUNS})`,
  );
});
