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
const socketFlood = process.env.QUELLARY_SOCKET_FLOOD;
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

// Starts the program again with `args` and resolves with how it ended.
function startAgain(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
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
}

// Runs `body` while another program of the user's floods the instance socket with silent connections.
async function withSilentFlood(body) {
  const flood = spawn(socketFlood, [instanceSocket], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve, reject) => {
      flood.once('error', reject);
      flood.stdout.once('data', resolve);
    });
    // Long enough for every place the program has for clients to be taken.
    await new Promise((resolve) => setTimeout(resolve, 300));
    return await body();
  } finally {
    flood.kill('SIGKILL');
  }
}

async function pageLinks(count) {
  return waitFor(`${count} link(s) to reach the page`, async () => {
    const got = await session.execute('return window.__desktopTestLinks;');
    return got.length >= count ? got : undefined;
  });
}

describe('a second start of the program', () => {
  before(async () => {
    await session.execute(`
      window.__QUELLARY_IPC__.listen('single-instance-deep-link', (link) => window.__desktopTestLinks.push(link));`);
  });

  test('hands its link, "|" and all, to the running page and ends with 0', async () => {
    await session.execute('window.__desktopTestLinks = [];');
    const link = 'quellary://auth?session_token=t0k|en&next=%2F|x';
    const exit = await startAgain([link, 'quellary://second']);
    assert.equal(exit.code, 0, JSON.stringify(exit));
    // The link can carry a session token: it is never printed.
    assert.ok(!exit.err.includes('t0k'), exit.err);
    assert.deepEqual(await pageLinks(1), [link]);
  });

  test('hands its link over while another program floods the socket with silent connections',
    { skip: !socketFlood && 'QUELLARY_SOCKET_FLOOD names no socket_flood helper' }, async () => {
    await session.execute('window.__desktopTestLinks = [];');
    const links = ['quellary://auth?session_token=f1', 'quellary://auth?session_token=f2',
      'quellary://auth?session_token=f3'];
    const exits = await withSilentFlood(async () => {
      const ended = [];
      for (const link of links) ended.push(await startAgain([link]));
      return ended;
    });
    for (const exit of exits) assert.equal(exit.code, 0, JSON.stringify(exit));
    assert.deepEqual(await pageLinks(links.length), links);
  });
});
