// The scripts that the program adds to its pages, in the real program: links clicked away from the page go
// to the desktop's opener (a stand-in that run_e2e.sh puts on the search path), and the page's alert and
// confirm show the program's own dialogs, answered here through the test build's hook.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { desktopMark, openerRuns } from './hooks.mjs';
import { invoke as invokeIn, showMainWindow, startProgram, waitForStartPage } from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const artifacts = setting('QUELLARY_ARTIFACTS');
const xWindows = process.env.QUELLARY_X_WINDOWS;
// A dialog without a title of its own carries the program's name, as the main window does.
const PROGRAM_TITLE = 'Quellary client';

// How many windows with the program's title the X server shows (the main window, and a dialog over it).
async function mappedProgramWindows() {
  const { stdout } = await promisify(execFile)(xWindows, ['list']);
  return stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((w) => w.mapped && w.title === PROGRAM_TITLE).length;
}

let session;
const invoke = (cmd, args) => invokeIn(session, cmd, args);

// What the opener was run with before this file began is not this file's.
let earlierRuns;
// Waits until the opener has run with `url`, and returns every run seen by then.
async function openedWith(url) {
  return waitFor(`the opener to receive ${url}`, async () => {
    const runs = await openerRuns(earlierRuns);
    return runs.some((args) => args.length === 1 && args[0] === url) ? runs : undefined;
  });
}

// Settles the dialog on screen as its accepting or refusing button would; retried until the dialog is shown.
async function answerDialog(accept) {
  await waitFor('a dialog to be shown', async () => {
    const answered = await invoke('plugin:test-hooks|answer_dialog', { accept });
    if (answered.settled === 'resolved') return true;
    assert.equal(answered.text, 'No dialog is open');
    return false;
  });
}

before(async () => {
  earlierRuns = await desktopMark();
  session = await startProgram();
  await waitForStartPage(session);
  await waitFor(
    'the interface to render',
    () => session.execute(`return (document.getElementById('root')?.childElementCount ?? 0) > 0;`),
  );
  // A hidden view takes no clicks: the page hands over from the splash as the real interface does.
  await showMainWindow(session);
});

after(async () => {
  if (session) await session.delete();
});

describe('links clicked in the page', () => {
  // Puts a link on top of everything, and notes after each click whether the page's default was prevented
  // (the listener comes after the program's, so it sees what the program's did).
  const ADD_LINK = `
    const [id, attributes, inner] = arguments;
    if (!window.__clicks) {
      window.__clicks = [];
      window.addEventListener('click', (event) => {
        const link = event.target.closest && event.target.closest('[data-test-link]');
        if (link) window.__clicks.push({ id: link.id, prevented: event.defaultPrevented });
      });
    }
    const link = document.createElement('a');
    link.id = id;
    link.dataset.testLink = '';
    for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
    link.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;padding:24px;background:#fff;';
    link.innerHTML = inner ?? '<span>link</span>';
    document.body.querySelectorAll('[data-test-link]').forEach((old) => old.remove());
    document.body.appendChild(link);
    return true;`;

  // A click made in the page, with the given modifiers and button.
  const CLICK = `
    const [id, init] = arguments;
    const target = document.getElementById(id).querySelector('span') ?? document.getElementById(id);
    target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window, ...init }));
    const clicks = window.__clicks;
    return clicks[clicks.length - 1] ?? null;`;

  test('a click on a link to another site goes to the desktop opener, not the page', async () => {
    const url = 'https://example.test/x';
    await session.execute(ADD_LINK, 'external', { href: url, target: '_blank' }, 'External site');
    const before = await session.url();
    const link = await session.findElement('#external');
    // A real click, as the user makes it.
    await session.call('POST', `/element/${link}/click`, {});
    const runs = await openedWith(url);
    assert.deepEqual(runs, [[url]]);
    assert.deepEqual(await session.execute('return window.__clicks;'), [{ id: 'external', prevented: true }]);
    assert.equal(await session.url(), before, 'the page stays where it was');
  });

  test('only the clicks that leave the page for another origin are taken from it', async () => {
    const cases = [
      // Sent to the opener.
      { name: 'ctrl held', attributes: { href: 'https://example.test/ctrl' }, init: { ctrlKey: true },
        opens: 'https://example.test/ctrl' },
      { name: 'shift held', attributes: { href: 'http://example.test/shift' }, init: { shiftKey: true },
        opens: 'http://example.test/shift' },
      { name: 'mail link', attributes: { href: 'mailto:ann@example.test', target: '_blank' }, init: {},
        opens: 'mailto:ann@example.test' },
      // Left to the page.
      { name: 'same origin', attributes: { href: '/index.html#same', target: '_blank' }, init: {} },
      { name: 'no new window', attributes: { href: 'https://example.test/plain' }, init: {} },
      { name: 'meta held', attributes: { href: 'https://example.test/meta', target: '_blank' },
        init: { metaKey: true } },
      { name: 'alt held', attributes: { href: 'https://example.test/alt', target: '_blank' },
        init: { altKey: true } },
      { name: 'middle button', attributes: { href: 'https://example.test/middle', target: '_blank' },
        init: { button: 1 } },
      { name: 'other protocol', attributes: { href: 'ftp://example.test/file', target: '_blank' }, init: {} },
      { name: 'no address', attributes: { target: '_blank' }, init: {} },
    ];
    for (const { name, attributes, init, opens } of cases) {
      await session.execute(ADD_LINK, 'case', attributes, '<span>inside the link</span>');
      const click = await session.execute(CLICK, 'case', init);
      assert.deepEqual(click, { id: 'case', prevented: Boolean(opens) }, name);
    }

    // A click that the page handles itself stays the page's.
    await session.execute(ADD_LINK, 'handled', { href: 'https://example.test/handled', target: '_blank' });
    await session.execute(
      `document.getElementById('handled').addEventListener('click', (e) => e.preventDefault());`,
    );
    assert.deepEqual(await session.execute(CLICK, 'handled', {}), { id: 'handled', prevented: true });

    const last = 'https://example.test/last';
    await session.execute(ADD_LINK, 'last', { href: last, target: '_blank' });
    await session.execute(CLICK, 'last', {});
    const runs = await openedWith(last);
    const opened = runs.map((args) => args[0]).sort();
    const expected = [
      'https://example.test/x', // the earlier test's
      ...cases.filter((c) => c.opens).map((c) => c.opens),
      last,
    ].sort();
    assert.deepEqual(opened, expected);
  });
});

describe('alert and confirm', () => {
  test('alert shows the message dialog and returns at once', async () => {
    const returned = await session.execute(
      `return { value: window.alert('Export finished') ?? 'undefined' };`,
    );
    assert.deepEqual(returned, { value: 'undefined' });
    await answerDialog(true);
  });

  test('confirm shows the dialog and resolves with the answer', async () => {
    for (const accept of [true, false]) {
      await session.execute(`
        window.__confirmed = undefined;
        const answer = window.confirm('Delete all recordings?');
        window.__confirmReturned = answer instanceof Promise;
        answer.then((value) => { window.__confirmed = { value }; });`);
      assert.equal(await session.execute('return window.__confirmReturned;'), true);
      if (xWindows) {
        await waitFor('the dialog on the screen', async () => (await mappedProgramWindows()) === 2);
        await promisify(execFile)(xWindows, ['shot', path.join(artifacts, 'page-scripts-confirm.png')]);
      }
      await answerDialog(accept);
      const confirmed = await waitFor('confirm to resolve', () =>
        session.execute('return window.__confirmed;'),
      );
      assert.deepEqual(confirmed, { value: accept });
      if (xWindows) await waitFor('the dialog to go', async () => (await mappedProgramWindows()) === 1);
    }
    const none = await invoke('plugin:test-hooks|answer_dialog', { accept: true });
    assert.deepEqual(none, { settled: 'rejected', text: 'No dialog is open' });
  });
});
