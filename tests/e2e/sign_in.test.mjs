// The sign-in road through the real program: the sign-in screen, "Continue to sign in" through the browser,
// the service's sign-in page and the program's callback server to the signed-in screen; sign-in links of a
// second start, taken only while a sign-in is pending; and the title bar's buttons on the real window, under a
// window manager so that maximising and minimising really happen. The tests of this file follow each other.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { inflateSync } from 'node:zlib';
import { promisify } from 'node:util';

import { desktopMark, openerRuns, waitForBrowserVisit } from './hooks.mjs';
import {
  buttonNamed,
  click as clickOn,
  control,
  hasText as pageHasText,
  invoke as invokeIn,
  pageText as textOf,
  serviceOrigin,
  startProgram,
  startService,
  waitForMainWindow,
} from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const program = setting('QUELLARY_PROGRAM');
const artifacts = setting('QUELLARY_ARTIFACTS');
const xWindows = process.env.QUELLARY_X_WINDOWS;

let session;
let service;
let windowManager;

// Openbox, once it says it has started: it manages the program's windows from their first mapping.
const wmConfig = (bottomMargin) => `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>${bottomMargin}</bottom><left>0</left><right>0</right></margins>
</openbox_config>
`;

async function startWindowManager() {
  const marks = await mkdtemp(path.join(tmpdir(), 'quellary-wm-'));
  const ready = path.join(marks, 'ready');
  const config = path.join(marks, 'rc.xml');
  await writeFile(config, wmConfig(0));
  const child = spawn('openbox', ['--sm-disable', '--config-file', config, '--startup', `touch ${ready}`], { stdio: 'ignore' });
  await waitFor('the window manager', async () => (await readdir(marks)).includes('ready'));
  return {
    // The screen is as large as the window's own size, so maximising it changes nothing that the page could
    // see. A margin at the foot of the screen makes a maximised window smaller than the restored one.
    async keepMargin(pixels) {
      await writeFile(config, wmConfig(pixels));
      const reconfigure = spawn('openbox', ['--reconfigure'], { stdio: 'ignore' });
      await once(reconfigure, 'exit');
    },
    async stop() {
      child.kill('SIGTERM');
      if (child.exitCode === null) await once(child, 'exit');
      await rm(marks, { recursive: true, force: true });
    },
  };
}

const click = (xpath) => clickOn(session, xpath);
const pageText = () => textOf(session);
const hasText = (text) => pageHasText(session, text);
const invoke = (cmd, args) => invokeIn(session, cmd, args);

function paeth(left, up, upLeft) {
  const p = left + up - upLeft;
  const [dl, du, dul] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
  if (dl <= du && dl <= dul) return left;
  return du <= dul ? up : upLeft;
}

// One pixel of an 8-bit RGB PNG without interlacing, as x_windows writes them.
function pixelOf(png, x, y) {
  const width = png.readUInt32BE(16);
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * 3;
  let previous = Buffer.alloc(stride);
  for (let row = 0; row <= y; row++) {
    const start = row * (stride + 1);
    const filter = raw[start];
    const line = Buffer.from(raw.subarray(start + 1, start + 1 + stride));
    for (let i = 0; i < stride; i++) {
      const left = i >= 3 ? line[i - 3] : 0;
      const up = previous[i];
      const upLeft = i >= 3 ? previous[i - 3] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      line[i] = (line[i] + predicted) & 0xff;
    }
    previous = line;
  }
  return [...previous.subarray(x * 3, x * 3 + 3)];
}

const BACKGROUND = [3, 7, 17];

// The screen as the X server shows it, once drawn: on a busy machine the software compositor draws the page's
// fixed and scrolling panels some frames after the rest, so a shot is kept once the pixel at `probe` (a point
// inside such a panel) is no longer the bare background.
async function shot(name, probe) {
  await mkdir(artifacts, { recursive: true });
  if (!xWindows) return writeFile(path.join(artifacts, name), await session.screenshot());
  const file = path.join(artifacts, name);
  await waitFor(`the screen to show ${name}`, async () => {
    await promisify(execFile)(xWindows, ['shot', file]);
    const [r, g, b] = pixelOf(await readFile(file), probe.x, probe.y);
    return Math.abs(r - BACKGROUND[0]) + Math.abs(g - BACKGROUND[1]) + Math.abs(b - BACKGROUND[2]) > 12;
  }, { intervalMs: 250 });
}

async function secondStart(args) {
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const [code] = await once(child, 'exit');
  assert.equal(code, 0, err);
  assert.ok(!/local-token/.test(err), 'a link is never printed with its token');
}

const linkOf = (account) =>
  `quellary://auth?session_token=local-token-${account}&user_id=user-${account}&email=${account}%40quellary.test&plan=${account}`;

// How many second-start links the page has heard: a listener of the test's own, registered after the
// interface's, so that once it has heard a link the interface has acted on it.
async function heardLinks() {
  return session.execute('return window.__e2eLinks.length;');
}
const storedUser = async () => JSON.parse((await session.execute(`return localStorage.getItem('desktop_user');`)) ?? 'null');

before(async () => {
  service = await startService();
  await control({ signIn: 'kite' });
  windowManager = await startWindowManager();
  session = await startProgram();
  await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
  await waitForMainWindow(session);
  await session.execute(`
    window.__e2eLinks = [];
    window.__QUELLARY_IPC__.listen('single-instance-deep-link', (link) => window.__e2eLinks.push(link));`);
});

after(async () => {
  if (session) await session.delete();
  await windowManager?.stop();
  service?.kill('SIGTERM');
});

describe('signing in through the browser', () => {
  test('a sign-in link of a second start is ignored while nobody asked to sign in', async () => {
    // The sign-in card in the middle of the screen.
    await shot('e2e-sign-in.png', { x: 640, y: 420 });
    await secondStart([linkOf('heron')]);
    await waitFor('the link to reach the page', async () => (await heardLinks()) === 1);
    // The interface's listener came first and would have stored the session at once.
    assert.equal(await storedUser(), null);
    assert.ok(await hasText('Continue to sign in'));
  });

  test('"Continue to sign in" reaches the signed-in screen through the service and the callback server', async () => {
    const mark = await desktopMark();
    await click(buttonNamed('Continue to sign in'));
    // The desktop's browser (run_e2e.sh's stand-in) shows the service's sign-in page, which hands the session
    // to the program's callback server, which sends the browser on to the success page.
    const visit = await waitForBrowserVisit('the browser to finish the sign-in', (v) => v.url.includes('/desktop-callback'), mark);
    const [[link]] = await openerRuns(mark);
    assert.match(link, new RegExp(`^${serviceOrigin}/desktop-callback\\?port=\\d+$`));
    const port = new URL(link).searchParams.get('port');
    assert.deepEqual(
      visit.hops.map((hop) => [new URL(hop.url).origin + new URL(hop.url).pathname, hop.status]),
      [
        [`${serviceOrigin}/desktop-callback`, 302],
        [`http://127.0.0.1:${port}/`, 302],
        [`${serviceOrigin}/auth/desktop-success`, 200],
      ],
    );
    await waitFor('the signed-in screen', () => hasText('Transcribe:'));
    await waitFor('the balance', () => hasText('30\u2009h 0\u2009m'));
    const text = await pageText();
    for (const part of ['kite@quellary.test', 'Quellary client v.1.4.1', 'Files (audio/video)', 'Live recording']) {
      assert.ok(text.includes(part), `${part} in ${text}`);
    }
    // The fixed sidebar.
    await shot('e2e-signed-in.png', { x: 100, y: 400 });
  });

  test('a sign-in link of a second start is ignored once the sign-in has completed', async () => {
    await secondStart([linkOf('heron')]);
    await waitFor('the link to reach the page', async () => (await heardLinks()) === 2);
    assert.equal((await storedUser())?.userId, 'user-kite', 'still signed in as the same user');
    assert.ok(await hasText('kite@quellary.test'));
  });
});

describe('a sign-in link while a sign-in is pending', () => {
  test('signs in', async () => {
    // The service ends the session; the next balance load (on the window coming back) returns to sign-in.
    await control({ force401: true, signIn: 'pick' });
    await session.execute(`document.dispatchEvent(new Event('visibilitychange'));`);
    await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
    await control({ force401: false });
    // The browser now stops at the service's page that asks which account to sign in as.
    const mark = await desktopMark();
    await click(buttonNamed('Continue to sign in'));
    const visit = await waitForBrowserVisit('the browser to show the sign-in page', (v) => v.url.includes('/desktop-callback'), mark);
    assert.deepEqual(visit.hops.map((hop) => hop.status), [200]);
    await waitFor('the sign-in to be pending', () => hasText('Waiting for sign in...'));
    await secondStart([linkOf('heron')]);
    await waitFor('the signed-in screen of the link', () => hasText('heron@quellary.test'));
    await waitFor('the heron balance', () => hasText('You are using a Heron high-precision model.'));
  });
});

describe('the title bar', () => {
  const maximized = async () => (await invoke('plugin:window|is_maximized')).value;
  const minimized = async () => (await invoke('plugin:window|is_minimized')).value;
  // The middle one of the three, "Maximize" or "Restore".
  const MAXIMIZE_BUTTON = "//*[@data-drag-region='no-drag']/button[2]";
  const labelled = (name) => session.execute(`return !!document.querySelector('[aria-label="${name}"]');`);

  test('restores and maximises the real window', async () => {
    // The splash hand-over maximised the window.
    await waitFor('the window to be maximised', async () => (await maximized()) === true);
    await windowManager.keepMargin(10);
    await click(MAXIMIZE_BUTTON);
    await waitFor('the window to be restored', async () => (await maximized()) === false);
    await click(MAXIMIZE_BUTTON);
    await waitFor('the window to be maximised again', async () => (await maximized()) === true);
    await waitFor('the button to offer the restore', () => labelled('Restore'));
  });

  test('minimises the real window', async () => {
    // The click ends with the page hidden, and the driver's own click waits for the page to draw after it,
    // which a hidden page may not do for minutes: the page is asked to click the button itself, a moment later.
    const xpath = buttonNamed('Minimize');
    assert.equal(
      await session.execute(
        `const button = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
         if (button) setTimeout(() => button.click(), 0);
         return !!button;`,
        xpath,
      ),
      true,
    );
    await waitFor('the window to be minimised', async () => (await minimized()) === true);
  });
});
