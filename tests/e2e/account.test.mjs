// The account side through the real program and the local service: an announcement's links, of which only
// web addresses ever reach the desktop's opener, and a top-up checkout from the limit paywall, whose address
// the opener receives as the service gave it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { desktopMark, waitForBrowserVisit } from './hooks.mjs';
import {
  buttonNamed,
  callService,
  click,
  control,
  hasText,
  invoke,
  openedSince,
  serviceOrigin,
  shot,
  signIn,
  signOut,
  startProgram,
  startService,
  waitForOpened,
} from './program.mjs';
import { waitFor } from './webdriver.mjs';

let session;
let service;

const serviceState = () => callService('GET', '/__control');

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
  session = await startProgram();
  await signIn(session);
});

after(async () => {
  if (session) await session.delete();
  service?.kill('SIGTERM');
});

describe('an announcement in the real program', () => {
  test('hands only its web link to the opener; the javascript: and mailto: pieces reach nothing', async () => {
    await waitFor('the announcement', () => hasText(session, 'Three links'));
    await shot(session, 'e2e-announcement.png');
    const page = await session.url();
    const mark = await desktopMark();

    // The pieces that are not web addresses stay their literal text, and nothing on the page has an address
    // that the web view could follow.
    assert.ok(await hasText(session, 'Run [this script](javascript:alert(document.cookie)), write to [us](mailto:help@quellary.test) or read the notes.'));
    const links = await session.execute(`return {
      addresses: document.querySelectorAll('[href]:not(link)').length,
      links: [...document.querySelectorAll('[role=dialog] [role=link]')].map((link) => link.textContent),
    };`);
    assert.deepEqual(links, { addresses: 0, links: ['the notes'] });

    await click(session, "//a[normalize-space(.)='the notes']");
    const opened = await waitForOpened('the web link to be opened', mark);
    assert.deepEqual(opened, ['https://quellary.test/notes']);
    assert.equal(await session.url(), page, 'the web view stayed on its page');

    await click(session, buttonNamed('Done'));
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
    assert.deepEqual(await invoke(session, 'open_in_browser', { url }), { settled: 'resolved', value: null });
    const visit = await waitForBrowserVisit('the checkout page', (v) => v.url === url, mark);
    assert.deepEqual(visit.hops, [{ url, status: 200 }]);
    assert.deepEqual(await openedSince(mark), [url]);
  });
});

// Last, so that the files after this one find the program signed out, as it started.
describe('signing out', () => {
  test('the menu\'s sign-out returns the real program to the sign-in screen', async () => {
    await signOut(session);
    assert.equal(await session.execute("return localStorage.getItem('desktop_user');"), null);
  });
});
