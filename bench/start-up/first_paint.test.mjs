// Start-up benchmark, not a test: how long the real program takes from its start to the first paint of the
// sign-in screen in the main window, and from the arrival of a sign-in at the program's callback server to the
// first paint of the signed-in screen. Run by `make bench` through tests/e2e/run_e2e.sh; prints plain lines.
import { test } from 'node:test';

import { desktopMark, openerRuns } from '../../tests/e2e/hooks.mjs';
import { Session, waitFor } from '../../tests/e2e/webdriver.mjs';

const RUNS = 3;

// The page's own clock in epoch milliseconds, taken after two animation frames: the frame that showed the
// rendered interface has been painted by then.
const PAINTED = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() =>
    done({ painted: performance.timeOrigin + performance.now(), navigation: performance.timeOrigin })));`;

// Watches for the signed-in screen and notes, in epoch milliseconds, when its first frame has been painted.
const WATCH_SIGNED_IN = `
  window.__benchSignedInPainted = null;
  const observer = new MutationObserver(() => {
    if (!document.body.innerText.includes('Transcribe:')) return;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      window.__benchSignedInPainted = performance.timeOrigin + performance.now();
    }));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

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
      'the sign-in screen to be shown',
      () =>
        session.execute(
          `return document.visibilityState === 'visible' && document.body.innerText.includes('Continue to sign in');`,
        ),
      { intervalMs: 5 },
    );
    const { painted, navigation } = await session.executeAsync(PAINTED);

    // The user's road: "Continue to sign in" starts the callback server and opens the sign-in page; the
    // browser then comes back to the callback server with the session, as the service's page redirects it.
    // No service runs here, so the desktop's stand-in browser finds no sign-in page: the benchmark is the
    // browser that the page would send to the callback server.
    const mark = await desktopMark();
    const button = await session.call('POST', '/element', {
      using: 'xpath',
      value: "//button[normalize-space(.)='Continue to sign in']",
    });
    await session.call('POST', `/element/${button[ELEMENT_KEY]}/click`, {});
    const [[link]] = await waitFor('the sign-in page to be opened', async () => {
      const runs = await openerRuns(mark);
      return runs.length > 0 ? runs : undefined;
    }, { intervalMs: 5 });
    const port = new URL(link).searchParams.get('port');
    // The callback comes as soon as the page waits for it: the signed-in screen's code, which the click
    // asked for, may still be arriving, so this is the longest a user would wait.
    await waitFor('the page to wait for the hand-off', () => session.execute(`return document.body.innerText.includes('Waiting for sign in...');`), {
      intervalMs: 5,
    });
    await session.execute(WATCH_SIGNED_IN);
    const arrived = Date.now();
    const answer = await fetch(`http://127.0.0.1:${port}/?${CALLBACK_QUERY}`, { redirect: 'manual' });
    if (answer.status !== 302) throw new Error(`the callback server answered ${answer.status}`);
    const signedIn = await waitFor('the signed-in screen to be painted', () => session.execute('return window.__benchSignedInPainted;'), {
      intervalMs: 5,
    });
    // The next start finds nobody signed in again.
    await session.execute(`localStorage.removeItem('desktop_user');`);
    return { navigation: navigation - started, painted: painted - started, signedIn: signedIn - arrived };
  } finally {
    await session.delete();
  }
}

test('start-up to the first paint of the sign-in screen, and a sign-in to the signed-in screen', async () => {
  const runs = [];
  for (let i = 0; i < RUNS; i += 1) runs.push(await measure());
  const median = (key) => runs.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
  console.log(`start-up: page navigation began ${median('navigation').toFixed(0)} ms after the program started (median of ${RUNS})`);
  console.log(`start-up: first paint of the sign-in screen ${median('painted').toFixed(0)} ms after the program started (median of ${RUNS}; includes the page's 800 ms hand-over from the splash)`);
  console.log(`sign-in: first paint of the signed-in screen ${median('signedIn').toFixed(0)} ms after the callback reached the program's callback server (median of ${RUNS}; the callback sent as soon as the page waits, its code asked for at the click)`);
});
