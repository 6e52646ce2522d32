// Start-up benchmark, not a test: how long the real program takes from its start to the first paint of the
// start page in the main window. Run by `make bench` through tests/e2e/run_e2e.sh; prints plain lines.
import { test } from 'node:test';

import { Session, waitFor } from '../../tests/e2e/webdriver.mjs';

const RUNS = 3;

// The page's own clock in epoch milliseconds, taken after two animation frames: the frame that showed the
// rendered interface has been painted by then.
const PAINTED = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() =>
    done({ painted: performance.timeOrigin + performance.now(), navigation: performance.timeOrigin })));`;

async function measure() {
  const started = Date.now();
  const session = await Session.start(process.env.QUELLARY_WEBDRIVER_URL, {
    browserName: 'quellary',
    'webkitgtk:browserOptions': {
      binary: process.env.QUELLARY_PROGRAM_WRAPPER,
      args: [process.env.QUELLARY_PROGRAM, '--automation'],
    },
    timeouts: { script: 60_000, pageLoad: 120_000, implicit: 0 },
  });
  try {
    // The main window stays hidden until the page hands over from the splash; a hidden view is not painted.
    await waitFor(
      'the start page to be shown',
      () =>
        session.execute(
          `return document.visibilityState === 'visible' &&
                  (document.getElementById('root')?.childElementCount ?? 0) > 0;`,
        ),
      { intervalMs: 5 },
    );
    const { painted, navigation } = await session.executeAsync(PAINTED);
    return { navigation: navigation - started, painted: painted - started };
  } finally {
    await session.delete();
  }
}

test('start-up to the first paint of the start page', async () => {
  const runs = [];
  for (let i = 0; i < RUNS; i += 1) runs.push(await measure());
  const median = (key) => runs.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
  console.log(`start-up: page navigation began ${median('navigation').toFixed(0)} ms after the program started (median of ${RUNS})`);
  console.log(`start-up: first paint of the start page ${median('painted').toFixed(0)} ms after the program started (median of ${RUNS}; includes the page's 800 ms hand-over from the splash)`);
});
