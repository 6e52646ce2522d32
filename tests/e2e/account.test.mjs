// The account side through the real program and the local service: an announcement's links, of which only
// web addresses ever reach the desktop's opener, and a top-up checkout from the limit paywall, whose address
// the opener receives as the service gave it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { desktopMark, openerRuns, waitForBrowserVisit } from './hooks.mjs';
import { Session, setting, waitFor } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const program = setting('QUELLARY_PROGRAM');
const wrapper = setting('QUELLARY_PROGRAM_WRAPPER');
const driverUrl = setting('QUELLARY_WEBDRIVER_URL');
const artifacts = setting('QUELLARY_ARTIFACTS');
const serviceOrigin = process.env.QUELLARY_SERVICE_ORIGIN ?? 'http://127.0.0.1:4780';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUELLARY_IPC__.invoke(cmd, args).then((value) => done({ value }), (reason) => done({ error: String(reason) }));`;

let session;
let service;

async function startService() {
  const port = new URL(serviceOrigin).port;
  const child = spawn(path.join(here, '../../tools/local-service/node_modules/.bin/tsx'), ['src/main.ts', '--port', port], {
    cwd: path.join(here, '../../tools/local-service'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [first] = await once(createInterface({ input: child.stdout }), 'line');
  assert.equal(first, `listening on ${serviceOrigin}`, 'the local service listens where the program expects it');
  return child;
}

async function control(switches) {
  const answer = await fetch(`${serviceOrigin}/__control`, {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(switches),
  });
  assert.equal(answer.status, 200, await answer.text());
}
const serviceState = async () => (await fetch(`${serviceOrigin}/__control`)).json();

async function element(xpath) {
  const found = await session.call('POST', '/element', { using: 'xpath', value: xpath });
  return found[ELEMENT_KEY];
}
const click = async (xpath) => session.call('POST', `/element/${await element(xpath)}/click`, {});
const hasText = async (text) => (await session.execute('return document.body.innerText;')).includes(text);
const buttonNamed = (name) => `//button[normalize-space(.)='${name}' or @aria-label='${name}']`;

async function shot(name) {
  await mkdir(artifacts, { recursive: true });
  await writeFile(path.join(artifacts, name), await session.screenshot());
}

// The first address of each run of the desktop's opener since `mark`.
const openedSince = async (mark) => (await openerRuns(mark)).map((args) => args[0]);

// Signs in as the kite test user the way a user does: the sign-in page opens in the (stand-in) browser, which
// follows the service's hand-over to the program's callback server.
async function signIn() {
  await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
  const mark = await desktopMark();
  await click(buttonNamed('Continue to sign in'));
  await waitForBrowserVisit('the sign-in page', (visit) => visit.url.startsWith(`${serviceOrigin}/desktop-callback`), mark);
  await waitFor('the signed-in screen', () => hasText('kite@quellary.test'));
}

before(async () => {
  service = await startService();
  await control({
    signIn: 'kite',
    announcements: {
      kite: {
        id: 'links',
        title: 'Three links',
        body: 'Run [this script](javascript:alert(document.cookie)), write to [us](mailto:help@quellary.test) or read [the notes](https://quellary.test/notes).',
        button_label: 'Done',
      },
    },
  });
  session = await Session.start(driverUrl, {
    browserName: 'quellary',
    'webkitgtk:browserOptions': { binary: wrapper, args: [program, '--automation'] },
    timeouts: { script: 60_000, pageLoad: 120_000, implicit: 0 },
  });
  await signIn();
});

after(async () => {
  if (session) await session.delete();
  service?.kill('SIGTERM');
});

describe('an announcement in the real program', () => {
  test('hands only its web link to the opener; the javascript: and mailto: pieces reach nothing', async () => {
    await waitFor('the announcement', () => hasText('Three links'));
    await shot('e2e-announcement.png');
    const page = await session.url();
    const mark = await desktopMark();

    // The pieces that are not web addresses stay their literal text, and nothing on the page has an address
    // that the web view could follow.
    assert.ok(await hasText('Run [this script](javascript:alert(document.cookie)), write to [us](mailto:help@quellary.test) or read the notes.'));
    const links = await session.execute(`return {
      addresses: document.querySelectorAll('[href]:not(link)').length,
      links: [...document.querySelectorAll('[role=dialog] [role=link]')].map((link) => link.textContent),
    };`);
    assert.deepEqual(links, { addresses: 0, links: ['the notes'] });

    await click("//a[normalize-space(.)='the notes']");
    const opened = await waitFor('the web link to be opened', async () => {
      const links = await openedSince(mark);
      return links.length > 0 ? links : undefined;
    });
    assert.deepEqual(opened, ['https://quellary.test/notes']);
    assert.equal(await session.url(), page, 'the web view stayed on its page');

    await click(buttonNamed('Done'));
    await waitFor('the announcement to be marked seen', async () => (await serviceState()).announcementsSeen.length === 1);
  });
});

describe('a top-up checkout', () => {
  test("hands the service's checkout address to the desktop's opener as it came", async () => {
    const answer = await fetch(`${serviceOrigin}/api/polar/checkout`, {
      method: 'POST',
      headers: { Authorization: 'Bearer local-token-kite', 'Content-Type': 'application/json' },
      body: JSON.stringify({ productType: 'topup', plan: 'kite', size: 'small' }),
    });
    const { url } = await answer.json();
    assert.match(url, new RegExp(`^${serviceOrigin}/checkout/[0-9a-f-]+$`));
    const mark = await desktopMark();
    // The page's road to the browser, through the real bridge and the program's opener with its rules.
    assert.deepEqual(await session.executeAsync(INVOKE, 'open_in_browser', { url }), { value: null });
    const visit = await waitForBrowserVisit('the checkout page', (v) => v.url === url, mark);
    assert.deepEqual(visit.hops, [{ url, status: 200 }]);
    assert.deepEqual(await openedSince(mark), [url]);
  });
});

// Last, so that the files after this one find the program signed out, as it started.
describe('signing out', () => {
  test('the menu\'s sign-out returns the real program to the sign-in screen', async () => {
    await click("//*[@role='button'][.//*[normalize-space(.)='kite@quellary.test']]");
    await click("//*[@role='menuitem'][normalize-space(.)='Sign out']");
    await click(buttonNamed('Sign Out'));
    await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
    assert.equal(await session.execute("return localStorage.getItem('desktop_user');"), null);
  });
});
