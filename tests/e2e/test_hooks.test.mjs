// The test build's hooks for the interface's full-stack tests (hooks.mjs), each shown working once in the
// real program: native dialogs answered from a script, a drop of files on the window, and the browser
// stand-in signing in through the local service to the program's real callback server.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import {
  desktopMark,
  dialogCalls,
  dropPaths,
  endDialogScript,
  openerRuns,
  scriptDialogs,
  waitForBrowserVisit,
} from './hooks.mjs';
import { invoke as invokeIn, serviceDir, shot, showMainWindow, startProgram, waitForStartPage } from './program.mjs';
import { waitFor } from './webdriver.mjs';

let session;
let outside;  // a folder outside every folder the page may reach on its own
const invoke = (cmd, args) => invokeIn(session, cmd, args);

before(async () => {
  outside = await mkdtemp(path.join(os.tmpdir(), 'quellary-hooks-'));
  session = await startProgram();
  await waitForStartPage(session);
  await showMainWindow(session);
});

after(async () => {
  if (session) await session.delete();
  if (outside) await rm(outside, { recursive: true, force: true });
});

describe('a dialog script', () => {
  test('answers each dialog in turn, records what it was asked, and the choice counts as picked', async () => {
    const picked = path.join(outside, 'talk.txt');
    await writeFile(picked, 'spoken words');
    const saveTo = path.join(outside, 'transcript.docx');
    const unpicked = await invoke('plugin:fs|read_text_file', { path: picked });
    assert.equal(unpicked.settled, 'rejected', 'a file outside the scope is not the page\'s before it is picked');

    await scriptDialogs(session, [
      { accept: true, paths: [picked] },
      { accept: true, paths: [saveTo] },
      { accept: true },
      { accept: false },
      { accept: true },
    ]);
    const asked = [
      ['open', { filters: [{ name: 'Text', extensions: ['txt'] }], defaultPath: outside, multiple: false }],
      ['save', { defaultPath: 'transcript.docx', filters: [{ name: 'Word', extensions: ['docx'] }] }],
      ['message', { message: 'Export finished', kind: 'info' }],
      ['ask', { message: 'Delete the recording?', title: 'Recordings', okLabel: 'Delete' }],
      ['confirm', { message: 'Leave the editor?' }],
      ['open', {}],
    ];
    const answers = [];
    for (const [command, args] of asked) answers.push(await invoke(`plugin:dialog|${command}`, args));
    assert.deepEqual(answers, [
      { settled: 'resolved', value: picked },
      { settled: 'resolved', value: saveTo },
      { settled: 'resolved', value: null },
      { settled: 'resolved', value: false },
      { settled: 'resolved', value: true },
      { settled: 'rejected', text: 'No scripted answer is left for this dialog' },
    ]);

    const calls = await dialogCalls(session);
    assert.deepEqual(
      calls.map(({ command, window, args }) => ({ command, window, args })),
      asked.map(([command, args]) => ({ command, window: 'main', args })),
    );
    assert.deepEqual(calls[0].answer, { accept: true, paths: [picked] });
    assert.deepEqual(calls[3].answer, { accept: false, paths: [] });
    assert.equal(calls[5].error, 'No scripted answer is left for this dialog');

    // The scripted choice went the way of a real one: the page may now read the file.
    assert.deepEqual(await invoke('plugin:fs|read_text_file', { path: picked }), {
      settled: 'resolved',
      value: 'spoken words',
    });
    await endDialogScript(session);
    assert.deepEqual(await dialogCalls(session), []);
  });

  test('refuses a script it cannot follow', async () => {
    for (const answers of [[{ accept: 'yes' }], [{ accept: true, paths: ['relative.mp3'] }], 'all yes']) {
      await assert.rejects(scriptDialogs(session, answers), /answers/, JSON.stringify(answers));
    }
  });
});

describe('a drop of files', () => {
  test('reaches the page as the drag-drop events of a drop from the desktop', async () => {
    await session.execute(`
      window.__drops = [];
      window.__QUELLARY_IPC__.listen('window://drag-drop', (payload) => window.__drops.push(payload));`);
    const files = [path.join(outside, 'take 1.wav'), path.join(outside, 'été.mp3')];
    const position = { x: 120, y: 80 };
    await dropPaths(session, files, { position });
    const drops = await waitFor('the drop to reach the page', async () => {
      const got = await session.execute('return window.__drops;');
      return got.some((event) => event.type === 'drop') ? got : undefined;
    });
    assert.deepEqual(drops, [
      { type: 'enter', paths: files, position },
      { type: 'over', position },
      { type: 'drop', paths: files, position },
    ]);
    await assert.rejects(dropPaths(session, ['relative.wav']), /absolute/);
    await shot(session, 'test-hooks-after-drop.png');
  });
});

describe('the browser stand-in', () => {
  let service;
  let serviceOrigin;

  before(async () => {
    service = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', '0'], {
      cwd: serviceDir,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: service.stdout });
    serviceOrigin = await new Promise((resolve, reject) => {
      service.once('exit', (code) => reject(new Error(`the local service ended with ${code}`)));
      lines.on('line', (line) => {
        const listening = /^listening on (\S+)/.exec(line);
        if (listening) resolve(listening[1]);
      });
    });
  });

  after(() => service?.kill());

  test('signs in through the service\'s page to the program\'s callback server', async () => {
    const mark = await desktopMark();
    await session.execute(`
      window.__callback = undefined;
      window.__QUELLARY_IPC__.listen('desktop-auth-callback', (query) => { window.__callback = query; });`);
    const port = await invoke('start_auth_server', {});
    assert.equal(port.settled, 'resolved', JSON.stringify(port));
    // The address the interface's sign-in opens (an ampersand never passes the browser opener).
    const signIn = `${serviceOrigin}/desktop-callback?port=${port.value}`;
    assert.deepEqual(await invoke('open_in_browser', { url: signIn }), { settled: 'resolved', value: null });

    const query = await waitFor('the callback to reach the page', () => session.execute('return window.__callback;'));
    assert.equal(new URLSearchParams(query).get('session_token'), 'local-token-plover');
    const visit = await waitForBrowserVisit('the browser to finish', (v) => v.url === signIn, mark);
    assert.deepEqual(visit.hops.slice(0, 2).map((hop) => hop.status), [302, 302]);
    assert.ok(visit.hops[1].url.startsWith(`http://127.0.0.1:${port.value}/?`), JSON.stringify(visit));
    assert.deepEqual(await openerRuns(mark), [[signIn]]);
  });

  test('fetches nothing off the loopback interface', async () => {
    const mark = await desktopMark();
    const away = 'https://example.test/upgrade';
    assert.equal((await invoke('open_in_browser', { url: away })).settled, 'resolved');
    const visit = await waitForBrowserVisit('the browser to give up', (v) => v.url === away, mark);
    assert.deepEqual(visit.hops, [{ url: away, refused: 'not a loopback http(s) address' }]);
  });
});
