// What the full-stack test files share: the program started under the driver, the local service on the port
// the program was built to reach, and the page's elements found, clicked and read by XPath.
//
//   import { startService, startProgram, click, hasText, buttonNamed, signIn, signOut } from './program.mjs';
//
//   service = await startService();                  // the local service; stop it with service.kill('SIGTERM')
//   await control({ signIn: 'kite' });               // PATCH /__control
//   session = await startProgram();                  // { scriptTimeoutMs } for pages that work long
//   await signIn(session);                           // through the browser stand-in, as a user does
//   await click(session, buttonNamed('Generate'));
//   await signOut(session);                          // through the user menu, back to the sign-in screen
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, readFileSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { desktopMark, openerRuns, waitForBrowserVisit } from './hooks.mjs';
import { ELEMENT_KEY, Session, setting, waitFor } from './webdriver.mjs';

/** The folder of the local service's sources and packages. */
export const serviceDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tools/local-service');

// The origin the page and the callback server were built for; run_e2e.sh gives each run a network of its own,
// so its port is this run's alone.
export const serviceOrigin = process.env.QUELLARY_SERVICE_ORIGIN ?? 'http://127.0.0.1:4780';

/** Starts the program under the driver, as run_e2e.sh set it up, and gives the session. */
export function startProgram({ scriptTimeoutMs = 60_000 } = {}) {
  return Session.start(setting('QUELLARY_WEBDRIVER_URL'), {
    browserName: 'quellary',
    'webkitgtk:browserOptions': {
      binary: setting('QUELLARY_PROGRAM_WRAPPER'),
      args: [setting('QUELLARY_PROGRAM'), '--automation'],
    },
    timeouts: { script: scriptTimeoutMs, pageLoad: 120_000, implicit: 0 },
  });
}

/** The process id of the program that this run started: the newest, should an earlier one still be going. */
export function programPid() {
  const program = setting('QUELLARY_PROGRAM');
  let found = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === program) {
        found = Math.max(found, Number(entry));
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** One memory figure of a process, in KiB: 'VmRSS' (resident now) or 'VmHWM' (the highest so far). */
export function memoryKib(pid, field) {
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  assert.ok(match, `no ${field} for process ${pid}`);
  return Number(match[1]);
}

/** Waits for the program's start page on its local origin. */
export const waitForStartPage = (session) =>
  waitFor('the start page', async () => (await session.url()).startsWith('app://localhost/'));

/** Waits until the main window is shown (the interface hands over from the splash). */
export const waitForMainWindow = (session) =>
  waitFor('the main window to be shown', async () => (await session.execute('return document.visibilityState;')) === 'visible');

/**
 * Hands over from the splash as the interface does, and waits for the main window: a hidden view is never
 * painted (a screenshot of it would wait for ever) and takes no clicks.
 */
export async function showMainWindow(session) {
  const handedOver = await invoke(session, 'close_splashscreen', {});
  assert.equal(handedOver.settled, 'resolved', JSON.stringify(handedOver));
  await waitForMainWindow(session);
}

// ---------------------------------------------------------------------------------------------------------
// The local service.

/** Starts the local service at `serviceOrigin`, once it says it listens there; gives its process. */
export async function startService() {
  const port = new URL(serviceOrigin).port;
  const child = spawn(path.join(serviceDir, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', port], {
    cwd: serviceDir,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [first] = await once(createInterface({ input: child.stdout }), 'line');
  assert.equal(first, `listening on ${serviceOrigin}`, 'the local service listens where the program expects it');
  return child;
}

/** A request to the service with an optional JSON body; anything but 200 fails the test. Gives the JSON answer. */
export async function callService(method, route, body) {
  const answer = await fetch(`${serviceOrigin}${route}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.equal(answer.status, 200, `${method} ${route}: ${await answer.clone().text()}`);
  return answer.json();
}

/** Sets the service's switches (sign-in account, job times, faults, ...). */
export const control = (switches) => callService('PATCH', '/__control', switches);

/** The requests the service has answered, oldest first. */
export const requestLog = () => callService('GET', '/__control/requests');

// ---------------------------------------------------------------------------------------------------------
// The page.

/** A button by its text or its accessible name (with `orTitle`, also by its title). */
export const buttonNamed = (name, { orTitle = false } = {}) =>
  `//button[normalize-space(.)='${name}' or @aria-label='${name}'${orTitle ? ` or @title='${name}'` : ''}]`;

/** The first element at `xpath`, which must be there now. */
export async function element(session, xpath) {
  const found = await session.call('POST', '/element', { using: 'xpath', value: xpath });
  return found[ELEMENT_KEY];
}

/** The first element at `xpath`, once there is one. */
export async function elementOnceThere(session, xpath) {
  const found = await waitFor(`an element at ${xpath}`, async () => {
    const all = await session.call('POST', '/elements', { using: 'xpath', value: xpath });
    return all.length > 0 ? all[0] : undefined;
  });
  return found[ELEMENT_KEY];
}

const clickElement = (session, id) => session.call('POST', `/element/${id}/click`, {});

/** Clicks the element at `xpath`, which must be there now. */
export const click = async (session, xpath) => clickElement(session, await element(session, xpath));

/** Clicks the element at `xpath` once there is one. */
export const clickOnceThere = async (session, xpath) => clickElement(session, await elementOnceThere(session, xpath));

/**
 * Clicks the element at `xpath` once it takes the click: a control that is there but still being laid out (a
 * list that has just loaded) is not interactable yet.
 */
export async function clickWhenReady(session, xpath) {
  await waitFor(`${xpath} to take a click`, async () => {
    try {
      await click(session, xpath);
      return true;
    } catch (error) {
      if (/not interactable|no such element|stale element/.test(String(error.message))) return false;
      throw error;
    }
  });
}

/** Clicks the first shown element at `xpath` (a page may hold a narrow and a wide copy of a control). */
export async function clickShown(session, xpath) {
  const id = await waitFor(`a shown element at ${xpath}`, async () => {
    for (const found of await session.call('POST', '/elements', { using: 'xpath', value: xpath })) {
      if (await session.call('GET', `/element/${found[ELEMENT_KEY]}/displayed`)) return found[ELEMENT_KEY];
    }
    return undefined;
  });
  await clickElement(session, id);
}

/** Whether there is an element at `xpath` now. */
export const exists = (session, xpath) =>
  session.execute(
    `return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue !== null;`,
    xpath,
  );

/** The text the page shows. */
export const pageText = (session) => session.execute('return document.body.innerText;');

export const hasText = async (session, text) => (await pageText(session)).includes(text);

/** Keeps a screenshot of the page among the run's artefacts. */
export async function shot(session, name) {
  const artifacts = setting('QUELLARY_ARTIFACTS');
  await mkdir(artifacts, { recursive: true });
  await writeFile(path.join(artifacts, name), await session.screenshot());
}

// ---------------------------------------------------------------------------------------------------------
// Signing in and out, as a user does.

/**
 * Signs in as the service's sign-in account (`control({ signIn })`) the way a user does: the sign-in page
 * opens in the (stand-in) browser, which follows the service's hand-over to the program's callback server.
 */
export async function signIn(session, account = 'kite') {
  await waitFor('the sign-in screen', () => hasText(session, 'Continue to sign in'));
  const mark = await desktopMark();
  await click(session, buttonNamed('Continue to sign in'));
  await waitForBrowserVisit('the sign-in page', (visit) => visit.url.startsWith(`${serviceOrigin}/desktop-callback`), mark);
  await waitFor('the signed-in screen', () => hasText(session, `${account}@quellary.test`));
}

/** Signs out through the user menu and its question, back to the sign-in screen. */
export async function signOut(session, account = 'kite') {
  await click(session, `//div[@role='button'][.//p[normalize-space(.)='${account}@quellary.test']]`);
  await waitFor('the user menu', () => hasText(session, 'Sign out'));
  await click(session, "//*[@role='menuitem'][normalize-space(.)='Sign out']");
  await waitFor('the sign-out question', () => hasText(session, 'Sign out?'));
  await click(session, buttonNamed('Sign Out'));
  await waitFor('the sign-in screen', () => hasText(session, 'Continue to sign in'));
}

/**
 * Signs the program out the way the service ends a session: every request is refused with 401 until the
 * sign-in screen shows, whatever the page was doing.
 */
export async function endSession(session) {
  await control({ force401: true });
  await clickWhenReady(session, REFRESH_RECORDINGS);
  await waitFor('the sign-in screen', () => exists(session, SIGN_IN_BUTTON));
  await control({ force401: false });
}

export const SIGN_IN_BUTTON = buttonNamed('Continue to sign in');
export const REFRESH_RECORDINGS = `//*[@title='Refresh recordings']`;

// ---------------------------------------------------------------------------------------------------------
// The host, from the page.

const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUELLARY_IPC__.invoke(cmd, args).then(
    (value) => done({ settled: 'resolved', value }),
    (reason) => done({ settled: 'rejected', text: String(reason) }));`;

/** Calls a host command from the page: { settled: 'resolved', value } or { settled: 'rejected', text }. */
export const invoke = (session, cmd, args = {}) => session.executeAsync(INVOKE, cmd, args);

/** Gives the main window, maximised at its start, the inner size asked for, and waits until the page has it. */
export async function resizeWindow(session, width, height) {
  await invoke(session, 'plugin:window|unmaximize');
  await session.call('POST', '/window/rect', { x: 0, y: 0, width, height });
  await waitFor(`a window of ${width} x ${height}`, async () => {
    const [w, h] = await session.execute('return [innerWidth, innerHeight];');
    return w === width && h === height;
  });
}

// ---------------------------------------------------------------------------------------------------------
// The desktop's opener.

/** The first address of each run of the desktop's opener since `mark`. */
export const openedSince = async (mark) => (await openerRuns(mark)).map((args) => args[0]);

/** Waits until the opener has run since `mark`, and gives the addresses it was given. */
export const waitForOpened = (what, mark) =>
  waitFor(what, async () => {
    const links = await openedSince(mark);
    return links.length > 0 ? links : undefined;
  });
