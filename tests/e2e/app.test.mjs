// The real program, driven through WebKitWebDriver. One session for the whole file: the program runs as a
// single instance, and starting it is the slow part.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { desktopMark, openerRuns } from './hooks.mjs';
import { showMainWindow, startProgram } from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const programLog = setting('QUELLARY_PROGRAM_LOG');
const artifacts = setting('QUELLARY_ARTIFACTS');
const dataHome = setting('QUELLARY_DATA_HOME');
const dist = setting('QUELLARY_DIST_DIR');

// Calls a host command from the page and reports how it settled, with the rejection's type, so that a test
// can tell a plain error text from an Error object.
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUELLARY_IPC__.invoke(cmd, args).then(
    (value) => done({ settled: 'resolved', value }),
    (reason) => done({ settled: 'rejected', type: typeof reason, isError: reason instanceof Error,
                       text: String(reason) }));`;

const MALFORMED = 'Malformed command call: expected a command name and an argument object';

async function filesBelow(dir) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries.filter((e) => e.isFile()).map((e) => path.join(e.parentPath ?? e.path, e.name));
}

let session;
const invoke = (cmd, args) => session.executeAsync(INVOKE, cmd, args);
const logMentions = async (text) => (await readFile(programLog, 'utf8')).includes(text);

before(async () => {
  session = await startProgram();
});

after(async () => {
  if (session) await session.delete();
});

describe('the start page', () => {
  test('comes from the embedded assets on the local origin', async () => {
    const url = await waitFor('the start page', async () => {
      const current = await session.url();
      return current.startsWith('app://localhost/') ? current : undefined;
    });
    assert.match(url, /^app:\/\/localhost\/(index\.html)?$/);
    // The document is the embedded index.html of the web build the program was built from.
    const builtTitle = /<title>([^<]*)<\/title>/.exec(
      await readFile(path.join(dist, 'index.html'), 'utf8'),
    )?.[1];
    assert.ok(builtTitle, 'the web build has a title');
    assert.equal(await session.title(), builtTitle);
    // The module script and the style sheet are embedded files of their own: both must have arrived and been
    // taken in (a sheet with rules, a script that ran far enough to render the interface, below).
    const loaded = await waitFor('the page script and style', () =>
      session.execute(`
        const script = document.querySelector('script[type="module"]');
        const link = document.querySelector('link[rel="stylesheet"]');
        const sheet = [...document.styleSheets].find((s) => link && s.href === link.href);
        return script && sheet && sheet.cssRules.length > 0
          ? { script: script.src, sheet: sheet.href, rules: sheet.cssRules.length } : undefined;`),
    );
    assert.match(loaded.script, /^app:\/\/localhost\/assets\/.+\.js$/);
    assert.match(loaded.sheet, /^app:\/\/localhost\/assets\/.+\.css$/);
  });

  test('renders the interface into its root element', async () => {
    const rendered = await waitFor('the interface to render', () =>
      session.execute(`return (document.getElementById('root')?.childElementCount ?? 0) > 0;`),
    );
    assert.equal(rendered, true);
  });
});

describe('the main window', () => {
  test('is shown when the page hands over from the splash', async () => {
    // The main window starts hidden behind the splash, and a hidden view is never painted (a screenshot of it
    // would wait for ever, clicks would miss): the page hands over as the real interface does.
    await showMainWindow(session);
  });
});

describe('the asset scheme', () => {
  // What the page gets for each address: status and content type, or a failed load.
  const FETCH = `
    const [address, done] = arguments;
    fetch(address, { cache: 'no-store' }).then(
      async (r) => done({ status: r.status, type: r.headers.get('content-type'),
                          cache: r.headers.get('cache-control'), size: (await r.arrayBuffer()).byteLength }),
      (reason) => done({ failed: String(reason) }));`;

  test('serves every embedded file with its type, and nothing else', async () => {
    const script = new URL(
      await session.execute(`return document.querySelector('script[type="module"]').src;`),
    );
    const sheet = new URL(
      await session.execute(`return document.querySelector('link[rel="stylesheet"]').href;`),
    );
    const cases = [
      { address: '/', status: 200, type: /^text\/html/ },
      { address: '/index.html', status: 200, type: /^text\/html/ },
      { address: '/splashscreen.html', status: 200, type: /^text\/html/ },
      { address: script.pathname, status: 200, type: /^text\/javascript/ },
      { address: sheet.pathname, status: 200, type: /^text\/css/ },
      { address: script.pathname + '?v=2', status: 200, type: /^text\/javascript/ },
      { address: '/no-such-file.json', status: 404 },
      { address: '/INDEX.HTML', status: 404 },
      { address: '/assets/', status: 404 },
    ];
    for (const { address, status, type } of cases) {
      const got = await session.executeAsync(FETCH, address);
      assert.equal(got.status, status, `${address}: ${JSON.stringify(got)}`);
      if (type) {
        assert.match(got.type, type, address);
        assert.ok(got.size > 0, `${address} has a body`);
      }
      assert.equal(got.cache, 'no-cache', `${address} is not kept by the web view`);
    }
  });

  test('answers no other host', async () => {
    const got = await session.executeAsync(FETCH, 'app://elsewhere/index.html');
    assert.ok(got.failed || got.status === 404, JSON.stringify(got));
  });
});

describe('the command channel', () => {
  test('a command of the program answers the page', async () => {
    assert.deepEqual(await invoke('get_min_recording_disk_space_gb', {}), { settled: 'resolved', value: 5 });
  });

  test('an unknown command of the program rejects with a text naming it', async () => {
    const outcome = await invoke('no_such_command', {});
    assert.equal(outcome.settled, 'rejected');
    assert.equal(outcome.type, 'string');
    assert.equal(outcome.isError, false);
    assert.match(outcome.text, /no_such_command/);
  });

  test('a call without a name or an argument object is refused as malformed', async () => {
    for (const args of [[1, 2], null, 'text', 7]) {
      const outcome = await invoke('get_min_recording_disk_space_gb', args);
      assert.deepEqual(
        outcome,
        { settled: 'rejected', type: 'string', isError: false, text: MALFORMED },
        `args ${JSON.stringify(args)}`,
      );
    }
    // Straight into the message handler, past the page API: the host still checks.
    for (const message of [{ cmd: 5, args: {} }, { args: {} }, 'get_min_recording_disk_space_gb', [1]]) {
      const reply = await session.executeAsync(
        `const [message, done] = arguments;
         const channel = window.webkit.messageHandlers.quellary;
         channel.postMessage(message).then(
           (text) => done(typeof text === 'string' ? JSON.parse(text) : { notText: text }),
           (e) => done({ thrown: String(e) }));`,
        message,
      );
      assert.deepEqual(reply, { ok: false, error: MALFORMED }, `message ${JSON.stringify(message)}`);
    }
  });

  test('answers only the top-level document: no other frame reaches a command', async () => {
    const marker = 'https://example.test/opened-by-the-page';
    const fromFrame = 'https://example.test/opened-by-a-frame';
    const home = await session.executeAsync(`
      const done = arguments[0];
      window.__QUELLARY_IPC__.invoke('plugin:path|resolve_directory', { directory: 'HOME' }).then(done, String);`);
    const tries = [
      ['get_secret', { key: 'desktop_session_token' }],
      ['get_recordings_dir_path', {}],
      ['open_in_browser', { url: fromFrame }],
      ['plugin:fs|read_dir', { path: home }],
    ];
    // Each frame posts its outcomes to the page: what every command gave it, and whether it saw a page API.
    const frameScript = (name) => `<script>
      (async () => {
        const handlers = window.webkit && window.webkit.messageHandlers;
        const channel = handlers && handlers.quellary;
        const outcomes = [];
        for (const [cmd, args] of ${JSON.stringify(tries)}) {
          if (!channel) { outcomes.push([cmd, 'no channel']); continue; }
          try {
            outcomes.push([cmd, 'answered', String(await channel.postMessage({ cmd, args, pageKey: 'guess' }))]);
          } catch (e) {
            outcomes.push([cmd, 'refused', String(e && e.message)]);
          }
        }
        parent.postMessage({ frame: '${name}', origin: location.origin, ipc: typeof window.__QUELLARY_IPC__,
                             outcomes }, '*');
      })();
    <\/script>`;
    const remote = await new Promise((resolve) => {
      const server = http.createServer((request, response) => {
        server.requested = true;
        response.end(frameScript('remote'));
      });
      server.listen(0, '127.0.0.1', () => resolve(server));
    });
    try {
      const remoteUrl = `http://127.0.0.1:${remote.address().port}/frame`;
      await session.execute(
        `const [frames, remoteUrl] = arguments;
         window.__frameReports = [];
         window.addEventListener('message', (event) => window.__frameReports.push(event.data));
         for (const [name, sandbox, srcdoc] of frames) {
           const frame = document.createElement('iframe');
           if (sandbox !== null) frame.setAttribute('sandbox', sandbox);
           frame.srcdoc = srcdoc;
           document.body.appendChild(frame);
         }
         const foreign = document.createElement('iframe');
         foreign.src = remoteUrl;
         document.body.appendChild(foreign);`,
        [
          ['sandboxed', 'allow-scripts', frameScript('sandboxed')],
          ['unsandboxed', null, frameScript('unsandboxed')],
        ],
        remoteUrl,
      );
      const reports = await waitFor('both frames to report', async () => {
        const got = await session.execute('return window.__frameReports;');
        return got.length >= 2 ? got : undefined;
      });
      const refused = tries.map(([cmd]) => [
        cmd, 'refused', `Command ${cmd} not allowed by the permissions granted to this window`]);
      const byName = Object.fromEntries(reports.map((r) => [r.frame, r]));
      assert.deepEqual(byName.sandboxed, { frame: 'sandboxed', origin: 'null', ipc: 'undefined', outcomes: refused });
      // A frame of the page's own making, not sandboxed: not the top-level document either.
      assert.deepEqual({ ...byName.unsandboxed, origin: undefined },
        { frame: 'unsandboxed', origin: undefined, ipc: 'undefined', outcomes: refused });
      // A page of another origin never even loads into a frame.
      await waitFor('the foreign frame to be refused', () => logMentions(`refused navigation to ${remoteUrl}`));
      assert.equal(remote.requested, undefined, 'the foreign page was never asked for');
      assert.equal(byName.remote, undefined);
    } finally {
      remote.close();
      await session.execute(`document.querySelectorAll('iframe').forEach((frame) => frame.remove());`);
    }
    // The page's own call still goes through, and it is the only one that reached the opener: calls run in
    // order, so a frame's would have come first.
    const mark = await desktopMark();
    assert.deepEqual(await invoke('open_in_browser', { url: marker }), { settled: 'resolved', value: null });
    const runs = await waitFor('the page\'s link to reach the opener', async () => {
      const all = await openerRuns(mark);
      return all.some((args) => args[0] === marker) ? all : undefined;
    });
    assert.deepEqual(runs, [[marker]]);
  });

  test('replies keep the order of keys in which the host builds a record', async () => {
    const dir = await invoke('get_recordings_dir_path', {});
    await mkdir(dir.value, { recursive: true });
    await writeFile(path.join(dir.value, 'key-order.mp3'), Buffer.alloc(64));
    // Read in the page: WebDriver's own transport would not keep the order either.
    const KEYS = `
      const [cmd, done] = arguments;
      window.__QUELLARY_IPC__.invoke(cmd, {}).then((list) => done(list.map((entry) => Object.keys(entry))),
                                                   (reason) => done(String(reason)));`;
    // The web view's own conversion shuffled keys differently on every call: a few calls show it.
    for (let round = 0; round < 4; round++) {
      const recordings = await session.executeAsync(KEYS, 'get_recordings');
      assert.ok(Array.isArray(recordings) && recordings.length > 0, JSON.stringify(recordings));
      for (const keys of recordings) assert.deepEqual(keys, ['id', 'filename', 'size', 'created_at', 'local_path']);
      const microphones = await session.executeAsync(KEYS, 'get_microphones');
      assert.ok(Array.isArray(microphones) && microphones.length > 0, JSON.stringify(microphones));
      for (const keys of microphones) assert.deepEqual(keys, ['name', 'id']);
    }
  });

  test('the page API cannot be replaced', async () => {
    const state = await session.execute(`
      const before = window.__QUELLARY_IPC__;
      try { window.__QUELLARY_IPC__ = null; } catch {}
      try { window.__QUELLARY_IPC__.invoke = null; } catch {}
      try { delete window.__QUELLARY_IPC__; } catch {}
      return { same: window.__QUELLARY_IPC__ === before, frozen: Object.isFrozen(before),
               invoke: typeof window.__QUELLARY_IPC__.invoke,
               listen: typeof window.__QUELLARY_IPC__.listen };`);
    assert.deepEqual(state, { same: true, frozen: true, invoke: 'function', listen: 'function' });
  });
});

describe('host events', () => {
  const emit = async (event, payload) => {
    const emitted = await invoke('plugin:test-hooks|emit', { event, payload });
    assert.equal(emitted.settled, 'resolved', JSON.stringify(emitted));
  };

  test('go to every listener still registered, past one that throws', async () => {
    await session.execute(`
      const ipc = window.__QUELLARY_IPC__;
      window.__heard = [];
      ipc.listen('system-audio-write-failed', () => { throw new Error('listener failure'); });
      ipc.listen('system-audio-write-failed', (payload) => window.__heard.push(['kept', payload]));
      const unlisten = ipc.listen('system-audio-write-failed',
                                  (payload) => window.__heard.push(['dropped', payload]));
      unlisten();`);
    await emit('system-audio-write-failed', null);
    const heard = await waitFor('the listener to hear the event', async () => {
      const got = await session.execute('return window.__heard;');
      return got.length > 0 ? got : undefined;
    });
    assert.deepEqual(heard, [['kept', null]]);
  });

  test('reach the page as data, whatever their payload holds', async () => {
    const tricky = `quellary://x"); window.__spliced = 1; ("'\u2028</script>\\`;
    const cases = [
      // Quotes, a script end tag, a line separator and a backslash would all break out of script text that
      // the payload was pasted into; as data they arrive untouched.
      { event: 'single-instance-deep-link', payload: tricky },
      // One key an object: WebKit's cloning of what a page sends does not keep the order of keys, and the
      // payload travels page -> host -> page here.
      { event: 'desktop-auth-callback', payload: { nested: ['é', 1.5, null, { deep: true }] } },
      { event: 'system-mic-failed', payload: null },
      { event: 'single-instance-deep-link', payload: 'quellary://auth?x=1' },
    ];
    await session.execute(`
      window.__received = [];
      for (const name of ['single-instance-deep-link', 'desktop-auth-callback', 'system-mic-failed']) {
        window.__QUELLARY_IPC__.listen(name, (payload) => window.__received.push([name, payload]));
      }`);
    for (const [index, { event, payload }] of cases.entries()) {
      await emit(event, payload);
      const heard = await waitFor(`the listener to hear ${event} ${JSON.stringify(payload)}`, async () => {
        const received = await session.execute('return window.__received;');
        return received.length > index ? received[index] : undefined;
      });
      assert.deepEqual(heard, [event, payload]);
    }
    assert.equal(await session.execute('return typeof window.__spliced;'), 'undefined');
  });
});

describe('navigation', () => {
  test('away from the local origin is refused, in the window and into a new one', async () => {
    // Loopback, so that even a navigation let through by mistake would go nowhere; and not one of the ports
    // that WebKit blocks by itself.
    const away = 'http://127.0.0.1:59999/elsewhere';
    // A mark that only this page holds: it is gone if the window loaded anything else meanwhile.
    await session.execute('window.__e2eSamePage = true;');
    await session.execute('window.location.href = arguments[0];', away);
    await waitFor('the refusal', () => logMentions(`refused navigation to ${away}`));
    // Only a user's click may open a window; WebDriver's click is one. An http(s) link to another site would
    // go to the system's browser instead (the opener's link script): this one's protocol is left to the page.
    const popup = 'ftp://127.0.0.1:59999/elsewhere?popup';
    await session.execute(
      `
      const link = document.createElement('a');
      link.id = 'e2e-popup';
      link.href = arguments[0];
      link.target = '_blank';
      link.textContent = 'elsewhere';
      document.body.prepend(link);`,
      popup,
    );
    await session.call('POST', `/element/${await session.findElement('#e2e-popup')}/click`, {});
    await waitFor('the refusal of the new window', () => logMentions(`refused a new window for ${popup}`));
    const windows = await session.call('GET', '/window/handles');
    assert.equal(windows.length, 1, JSON.stringify(windows));
    await session.execute(`document.getElementById('e2e-popup').remove();`);
    assert.match(await session.url(), /^app:\/\/localhost\//);
    assert.equal(await session.execute('return window.__e2eSamePage === true;'), true, 'still the same page');
  });
});

describe('web storage', () => {
  // The framework's data folder for the program: the XDG data folder and the program's identifier. WebKit's
  // own default would be a folder shared by every WebKit program of the user.
  const programData = 'com.quellary.desktop';

  test('is kept in the program data folder', async () => {
    await session.execute(`localStorage.setItem('e2e-probe', 'kept');`);
    const files = await waitFor(
      'the local storage file',
      async () => {
        const found = (await filesBelow(dataHome)).filter((f) => f.includes('localstorage'));
        return found.length > 0 ? found : undefined;
      },
      { timeoutMs: 90_000, intervalMs: 250 },
    );
    for (const file of files)
      assert.equal(path.relative(dataHome, file).split(path.sep)[0], programData, file);
  });
});

describe('a screenshot', () => {
  test('shows the page rendered; it is kept as a test artefact', async () => {
    const png = await session.screenshot();
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    await mkdir(artifacts, { recursive: true });
    await writeFile(path.join(artifacts, 'e2e-main-window.png'), png);
  });
});
