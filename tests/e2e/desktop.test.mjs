// The program on the desktop, seen from outside its page: the splash shows first and hands over to the
// main window, and a second start of the real binary hands its link to the running one and ends with 0.
// Relies only on the command channel (window.__QUELLARY_IPC__) and on the windows' state, not on the page's
// content.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { Session, setting, waitFor } from './webdriver.mjs';

const program = setting('QUELLARY_PROGRAM');
const wrapper = setting('QUELLARY_PROGRAM_WRAPPER');
const driverUrl = setting('QUELLARY_WEBDRIVER_URL');
const artifacts = setting('QUELLARY_ARTIFACTS');
const xWindows = process.env.QUELLARY_X_WINDOWS;
const instanceSocket = path.join(
  setting('XDG_RUNTIME_DIR'), 'com.quellary.desktop', 'com.quellary.desktop-sic');

// The desktop starts the program with the link when the user opens one.
const START_LINK = 'quellary://auth?session_token=st4rt|x';
const SPLASH_TITLE = 'Quellary';
const MAIN_TITLE = 'Quellary client';

async function windows() {
  const { stdout } = await promisify(execFile)(xWindows, ['list']);
  return stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}
const byTitle = (list, title) => list.filter((w) => w.title === title);
const mapped = (list, title) => byTitle(list, title).find((w) => w.mapped);

async function saveShot(name, png) {
  await mkdir(artifacts, { recursive: true });
  await writeFile(path.join(artifacts, name), png);
}

// True while some process listens on the instance socket (a program of an earlier test file that is still
// going away).
function instanceListens() {
  return new Promise((resolve) => {
    const socket = net.connect({ path: instanceSocket });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

let session;
// What the X server showed from the program's start until the hand-over, one list of windows each look.
const looks = [];
let splashShot;
let stopWatching = async () => {};

before(async () => {
  await waitFor('earlier programs to have ended', async () => !(await instanceListens()), {
    timeoutMs: 60_000,
  });
  // The page hands over on its own soon after it renders: watch the screen from the moment the program starts.
  let watching = Boolean(xWindows);
  const watcher = (async () => {
    while (watching) {
      try {
        const list = await windows();
        looks.push(list);
        // Shot again at every look while the splash is up, so the one kept shows its page drawn.
        const splash = mapped(list, SPLASH_TITLE);
        if (splash && !mapped(list, MAIN_TITLE)) {
          await mkdir(artifacts, { recursive: true });
          await promisify(execFile)(xWindows, ['shot', path.join(artifacts, 'desktop-splash.png'), String(splash.id)]);
          splashShot = path.join(artifacts, 'desktop-splash.png');
        }
      } catch {
        // the display is busy starting the program; look again
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  })();
  stopWatching = async () => {
    watching = false;
    await watcher;
  };
  try {
    session = await Session.start(driverUrl, {
      browserName: 'quellary',
      'webkitgtk:browserOptions': { binary: wrapper, args: [program, '--automation', START_LINK] },
      timeouts: { script: 60_000, pageLoad: 120_000, implicit: 0 },
    });
  } catch (error) {
    await stopWatching();
    throw error;
  }
});

after(async () => {
  if (session) await session.delete();
});

const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUELLARY_IPC__.invoke(cmd, args).then(
    (value) => done({ settled: 'resolved', value }), (reason) => done({ settled: 'rejected', text: String(reason) }));`;

describe('the splash window', { skip: !xWindows && 'x_windows was not given to run_e2e.sh' }, () => {
  test('shows first, centred and 440 by 280, while the main window is still hidden', async () => {
    // Until the page hands over by itself, or for a moment, so that the splash's page is drawn in the shot.
    await waitFor('the page to hand over', async () => {
      const last = looks.at(-1);
      return (last && mapped(last, MAIN_TITLE)) || looks.filter((l) => mapped(l, SPLASH_TITLE)).length > 40;
    }).catch(() => {});
    await stopWatching();
    const early = looks.find((list) => mapped(list, SPLASH_TITLE));
    assert.ok(early, `the splash was never seen; the looks: ${JSON.stringify(looks.slice(-3))}`);
    assert.equal(mapped(early, MAIN_TITLE), undefined, 'the main window waits behind the splash');
    const splash = mapped(early, SPLASH_TITLE);
    assert.deepEqual([splash.width, splash.height], [440, 280]);
    // No window manager runs under the test's X server: the program centres the splash itself.
    assert.ok(Math.abs(splash.x - (1280 - 440) / 2) <= 1 && Math.abs(splash.y - (800 - 280) / 2) <= 1,
      JSON.stringify(splash));
    assert.ok(splashShot, 'a screenshot of the splash was taken');
  });

  test('hands over to the main window, shown and maximised, after close_splashscreen', async () => {
    const reply = await session.executeAsync(INVOKE, 'close_splashscreen', {});
    assert.deepEqual(reply, { settled: 'resolved', value: null });
    const list = await waitFor('the main window alone on screen', async () => {
      const now = await windows();
      return mapped(now, MAIN_TITLE) && byTitle(now, SPLASH_TITLE).length === 0 ? now : undefined;
    });
    const main = mapped(list, MAIN_TITLE);
    // Without a window manager the request stays a request: the window asks to be maximised both ways.
    assert.ok(main.state.includes('_NET_WM_STATE_MAXIMIZED_VERT'), JSON.stringify(main));
    assert.ok(main.state.includes('_NET_WM_STATE_MAXIMIZED_HORZ'), JSON.stringify(main));
    await waitFor('the page to be visible',
      async () => (await session.execute('return document.visibilityState;')) === 'visible');
    await saveShot('desktop-main.png', await session.screenshot());
    await promisify(execFile)(xWindows, ['shot', path.join(artifacts, 'desktop-main-screen.png')]);
  });
});

describe('the link the program was started with', () => {
  test('reaches the page once it listens, and get_current names it', async () => {
    // The interface listens for links itself, so the page has told the host already: it says so again for
    // this listener.
    const links = await session.executeAsync(`
      const done = arguments[0];
      window.__QUELLARY_IPC__.listen('deep-link://new-url', (urls) => done(urls));
      window.__QUELLARY_IPC__.invoke('plugin:event|listen', { event: 'deep-link://new-url' });`);
    assert.deepEqual(links, [START_LINK]);
    const current = await session.executeAsync(INVOKE, 'plugin:deep-link|get_current', {});
    assert.deepEqual(current, { settled: 'resolved', value: [START_LINK] });
  });
});

describe('a second start of the program', () => {
  test('hands its link, "|" and all, to the running page and ends with 0', async () => {
    await session.execute(`
      window.__desktopTestLinks = [];
      window.__QUELLARY_IPC__.listen('single-instance-deep-link', (link) => window.__desktopTestLinks.push(link));`);
    const link = 'quellary://auth?session_token=t0k|en&next=%2F|x';
    const exit = await new Promise((resolve, reject) => {
      const child = spawn(program, [link, 'quellary://second'], { stdio: ['ignore', 'ignore', 'pipe'] });
      let err = '';
      child.stderr.on('data', (chunk) => { err += chunk; });
      const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('the second start did not end')); },
        60_000);
      child.once('error', reject);
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        resolve({ code, signal, err });
      });
    });
    assert.equal(exit.code, 0, JSON.stringify(exit));
    // The link can carry a session token: it is never printed.
    assert.ok(!exit.err.includes('t0k'), exit.err);
    const links = await waitFor('the link to reach the page',
      async () => {
        const got = await session.execute('return window.__desktopTestLinks;');
        return got.length > 0 ? got : undefined;
      });
    assert.deepEqual(links, [link]);
  });
});
