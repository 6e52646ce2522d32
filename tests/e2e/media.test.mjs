// Local files in the real program: raw bytes over the command channel, and a recording of the program's
// recordings folder read and played through the asset protocol and the media endpoint. One session for the
// whole file, as in app.test.mjs.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, rm, truncate, writeFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { memoryKib, programPid, showMainWindow, startProgram, waitForStartPage } from './program.mjs';
import { setting, waitFor } from './webdriver.mjs';

const dataHome = setting('QUELLARY_DATA_HOME');
const home = setting('HOME');

const MALFORMED = 'Malformed command call: expected a command name and an argument object';
const DURATION_S = 30;

// The program data folder's recordings, where the asset scope lets the page in; and a file beside the
// user's home, where it does not.
const recording = path.join(dataHome, 'Quellary', 'recordings', 'e2e media tone é.mp3');
const outside = path.join(home, 'outside.mp3');
let recordingBytes;

const assetUrl = (file) => 'asset://localhost/' + encodeURIComponent(file);
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Calls a host command from the page, with an optional body that the page builds from `bodyScript` (an
// expression), and reports how it settled; bytes come back as their length, SHA-256 and first bytes.
const INVOKE_WITH_BODY = `
  const [cmd, args, bodyScript, done] = arguments;
  const body = bodyScript === null ? undefined : (0, eval)(bodyScript);
  window.__QUELLARY_IPC__.invoke(cmd, args, body === undefined ? undefined : { body }).then(
    async (value) => {
      if (!(value instanceof ArrayBuffer)) return done({ settled: 'resolved', value });
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', value));
      done({ settled: 'resolved', bytes: value.byteLength,
             sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
             head: Array.from(new Uint8Array(value, 0, Math.min(16, value.byteLength))) });
    },
    (reason) => done({ settled: 'rejected', type: typeof reason, text: String(reason) }));`;

// What fetch() in the page gets for an address: status, a few headers, and the body's length and SHA-256.
const FETCH = `
  const [address, range, done] = arguments;
  fetch(address, { cache: 'no-store', headers: range ? { Range: range } : {} }).then(
    async (r) => {
      const body = await r.arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
      done({ status: r.status, type: r.headers.get('content-type'), ranges: r.headers.get('accept-ranges'),
             contentRange: r.headers.get('content-range'), bytes: body.byteLength,
             sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') });
    },
    (reason) => done({ failed: String(reason) }));`;

let session;
let mediaBase;

before(async () => {
  await mkdir(path.dirname(recording), { recursive: true });
  // A tone long enough that playing and seeking can be watched; made afresh for every run.
  await promisify(execFile)('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi',
    '-i', `sine=frequency=440:duration=${DURATION_S}`, '-ar', '44100', '-ac', '2', '-b:a', '128k', recording,
  ]);
  await copyFile(recording, outside);
  recordingBytes = await readFile(recording);

  session = await startProgram();
  await waitForStartPage(session);
  // A hidden view is never painted and plays nothing: hand over from the splash as the interface does.
  await showMainWindow(session);
  mediaBase = await session.execute('return window.__QUELLARY_IPC__.localFileBase;');
});

after(async () => {
  if (session) await session.delete();
});

describe('raw bytes over the command channel', () => {
  // Every byte value, a megabyte of them: enough to see that nothing is lost or re-encoded on the way.
  const MEGABYTE = `(() => { const b = new Uint8Array(1 << 20); for (let i = 0; i < b.length; i++) b[i] = (i * 7) & 255;
                          return b; })()`;
  const expected = Buffer.alloc(1 << 20);
  for (let i = 0; i < expected.length; i++) expected[i] = (i * 7) & 255;

  test('a body reaches the host and comes back as an ArrayBuffer, byte for byte', async () => {
    const cases = [
      { name: 'a typed array', body: MEGABYTE, bytes: expected },
      { name: 'an ArrayBuffer', body: `${MEGABYTE}.buffer`, bytes: expected },
      // Only the view's own bytes go, not the rest of its buffer.
      { name: 'a view into a larger buffer', body: `${MEGABYTE}.subarray(1000, 3000)`,
        bytes: expected.subarray(1000, 3000) },
      { name: 'a DataView', body: `new DataView(${MEGABYTE}.buffer, 5, 11)`, bytes: expected.subarray(5, 16) },
      { name: 'an empty body', body: 'new Uint8Array(0)', bytes: Buffer.alloc(0) },
    ];
    for (const c of cases) {
      const outcome = await session.executeAsync(INVOKE_WITH_BODY, 'plugin:test-hooks|echo_body', {}, c.body);
      assert.deepEqual(
        outcome,
        { settled: 'resolved', bytes: c.bytes.length, sha256: sha256(c.bytes), head: [...c.bytes.subarray(0, 16)] },
        c.name,
      );
    }
  });

  test('a body of any other kind makes the call malformed', async () => {
    for (const body of [`'text'`, '({ length: 3 })', '[1, 2, 3]', `new Blob(['x'])`, '42']) {
      const outcome = await session.executeAsync(INVOKE_WITH_BODY, 'plugin:test-hooks|echo_body', {}, body);
      assert.deepEqual(outcome, { settled: 'rejected', type: 'string', text: MALFORMED }, body);
    }
    // Straight into the message handler, past the page API: raw bytes there never count as a body.
    const reply = await session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.quellary
         .postMessage({ cmd: 'plugin:test-hooks|echo_body', args: {}, body: new Uint8Array([1, 2]).buffer })
         .then((text) => done(typeof text === 'string' ? JSON.parse(text) : { notText: text }),
               (e) => done({ thrown: String(e) }));`,
    );
    assert.deepEqual(reply, { ok: false, error: MALFORMED });
  });

  test('the page reads a recording with plugin:fs|read_file', async () => {
    const outcome = await session.executeAsync(INVOKE_WITH_BODY, 'plugin:fs|read_file', { path: recording }, null);
    assert.deepEqual(outcome, {
      settled: 'resolved',
      bytes: recordingBytes.length,
      sha256: sha256(recordingBytes),
      head: [...recordingBytes.subarray(0, 16)],
    });
  });

  test('a 50 MiB file is read whole and another written back whole, SHA-256 for SHA-256', async () => {
    const MIB = 1 << 20;
    const large = Buffer.alloc(50 * MIB);
    // Not one repeating pattern: a piece that lands at the wrong offset shows in the digest.
    for (let i = 0; i < large.length; i += 4) large.writeUInt32LE((Math.imul(i, 2654435761) >>> 0), i);
    const readPath = path.join(path.dirname(recording), 'e2e large read.bin');
    await writeFile(readPath, large);
    const read = await session.executeAsync(INVOKE_WITH_BODY, 'plugin:fs|read_file', { path: readPath }, null);
    assert.deepEqual(read, {
      settled: 'resolved', bytes: large.length, sha256: sha256(large), head: [...large.subarray(0, 16)],
    });

    // The page builds its own 50 MiB and says what it sent; the file on the disk must hold exactly that.
    const writePath = path.join(home, 'e2e large written.bin');
    const written = await session.executeAsync(
      `const [target, done] = arguments;
       const bytes = new Uint8Array(50 << 20);
       for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131 + (i >>> 16)) & 255;
       crypto.subtle.digest('SHA-256', bytes).then((digest) => {
         const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
         window.__QUELLARY_IPC__.invoke('plugin:fs|write_file', { path: target }, { body: bytes }).then(
           () => done({ settled: 'resolved', sha256 }), (reason) => done({ settled: 'rejected', text: String(reason) }));
       });`,
      writePath,
    );
    assert.equal(written.settled, 'resolved', written.text);
    const onDisk = await readFile(writePath);
    assert.equal(onDisk.length, 50 * MIB);
    assert.equal(sha256(onDisk), written.sha256);
    await Promise.all([rm(readPath), rm(writePath)]);
  });
});

describe('text from a file', () => {
  test('read_text_file of a 2 GiB file is refused at once, and the program takes none of it into memory', async () => {
    const huge = path.join(home, 'e2e huge.txt');
    // Sparse: its size costs no disk.
    await writeFile(huge, '');
    await truncate(huge, 2 * 1024 ** 3);
    const pid = programPid();
    assert.ok(pid > 0, 'the program is running');
    const peakBefore = memoryKib(pid, 'VmHWM');
    const outcome = await session.executeAsync(INVOKE_WITH_BODY, 'plugin:fs|read_text_file', { path: huge }, null);
    assert.deepEqual(outcome, {
      settled: 'rejected',
      type: 'string',
      text: `Failed to read ${huge}: larger than 64 MiB, the most that is read into memory at once`,
    });
    const grownMib = (memoryKib(pid, 'VmHWM') - peakBefore) / 1024;
    assert.ok(grownMib < 64, `the program's peak memory grew by ${grownMib.toFixed(0)} MiB`);
    await rm(huge);
  });
});

describe('the asset protocol', () => {
  test('fetch() gets a recording whole, with its type, from the local origin', async () => {
    const got = await session.executeAsync(FETCH, assetUrl(recording), null);
    assert.deepEqual(got, {
      status: 200, type: 'audio/mpeg', ranges: 'bytes', contentRange: null,
      bytes: recordingBytes.length, sha256: sha256(recordingBytes),
    });
  });

  test('answers a Range request with that part, and one beyond the end with 416', async () => {
    const size = recordingBytes.length;
    const cases = [
      { range: 'bytes=100-1099', first: 100, last: 1099 },
      { range: `bytes=${size - 10}-`, first: size - 10, last: size - 1 },
      { range: 'bytes=-64', first: size - 64, last: size - 1 },
    ];
    for (const { range, first, last } of cases) {
      const got = await session.executeAsync(FETCH, assetUrl(recording), range);
      const part = recordingBytes.subarray(first, last + 1);
      assert.equal(got.status, 206, range);
      assert.equal(got.contentRange, `bytes ${first}-${last}/${size}`, range);
      assert.equal(got.bytes, part.length, range);
      assert.equal(got.sha256, sha256(part), range);
    }
    const beyond = await session.executeAsync(FETCH, assetUrl(recording), `bytes=${size}-`);
    assert.equal(beyond.status, 416);
    assert.equal(beyond.contentRange, `bytes */${size}`);
  });

  test('refuses files outside the scope and finds no missing one', async () => {
    const recordings = path.dirname(recording);
    const cases = [
      { file: outside, status: 403 },
      { file: `${recordings}/../../../home/outside.mp3`, status: 403 },  // resolved before it is judged
      { file: '/etc/passwd', status: 403 },
      { file: path.join(recordings, 'no such recording.mp3'), status: 404 },
    ];
    for (const { file, status } of cases) {
      const got = await session.executeAsync(FETCH, assetUrl(file), null);
      assert.equal(got.status, status, `${file}: ${JSON.stringify(got)}`);
    }
  });
});

describe('playing a recording', () => {
  // Sets up an <audio> element and a button that starts it: the web view plays sound only after a user's
  // gesture, and a WebDriver click is one.
  const prepare = (address) =>
    session.execute(
      `const [address] = arguments;
       document.getElementById('e2e-player')?.remove();
       const audio = document.createElement('audio');
       audio.id = 'e2e-audio';
       audio.preload = 'auto';
       const button = document.createElement('button');
       button.id = 'e2e-player';
       button.textContent = 'play';
       button.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;width:80px;height:40px';
       window.__e2eAudio = { errors: [], played: false };
       audio.addEventListener('error', () => window.__e2eAudio.errors.push(audio.error ? audio.error.code : -1));
       button.addEventListener('click', () => {
         audio.play().then(() => { window.__e2eAudio.played = true; },
                           (e) => window.__e2eAudio.errors.push(String(e)));
       });
       button.append(audio);
       document.body.prepend(button);
       audio.src = address;`,
      address,
    );
  const state = () =>
    session.execute(`const a = document.getElementById('e2e-audio');
                     return { time: a.currentTime, duration: a.duration, paused: a.paused,
                              ready: a.readyState, ...window.__e2eAudio };`);
  const clickPlay = async () =>
    session.call('POST', `/element/${await session.findElement('#e2e-player')}/click`, {});

  test('the page learns the media endpoint, on the loopback interface', () => {
    assert.match(mediaBase, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/);
  });

  test('plays through the media endpoint: the time advances', async () => {
    await prepare(mediaBase + encodeURIComponent(recording));
    await waitFor('the recording to load', async () => (await state()).ready >= 1);
    await clickPlay();
    const playing = await waitFor('the time to advance', async () => {
      const now = await state();
      assert.deepEqual(now.errors, []);
      return now.time > 1.5 ? now : undefined;
    });
    assert.equal(playing.paused, false);
    assert.ok(Math.abs(playing.duration - DURATION_S) < 1, `duration ${playing.duration}`);
  });

  test('seeks to a later point and plays on from there', async () => {
    await session.execute(`document.getElementById('e2e-audio').currentTime = 20;`);
    const after = await waitFor('the seek to land', async () => {
      const now = await state();
      return now.time >= 20.5 && !now.paused ? now : undefined;
    });
    assert.ok(after.time < DURATION_S, `time ${after.time}`);
    // The endpoint answers the range requests a seek is made of.
    const size = recordingBytes.length;
    const part = await session.executeAsync(FETCH, mediaBase + encodeURIComponent(recording), 'bytes=1000-');
    assert.equal(part.status, 206);
    assert.equal(part.contentRange, `bytes 1000-${size - 1}/${size}`);
    assert.equal(part.sha256, sha256(recordingBytes.subarray(1000)));
  });

  test('a file outside the scope does not play', async () => {
    await prepare(mediaBase + encodeURIComponent(outside));
    await waitFor('the load to fail', async () => (await state()).errors.length > 0);
    const refused = await session.executeAsync(FETCH, mediaBase + encodeURIComponent(outside), null);
    assert.equal(refused.status, 403);
    // Another token reaches nothing.
    const wrongToken = mediaBase.replace(/[0-9a-f]{32}\/$/, '0'.repeat(32) + '/');
    const guessed = await session.executeAsync(FETCH, wrongToken + encodeURIComponent(recording), null);
    assert.equal(guessed.status, 404);
    await session.execute(`document.getElementById('e2e-player')?.remove();`);
  });

  test('the endpoint answers only its own address and the local origin', async () => {
    const address = new URL(mediaBase + encodeURIComponent(recording));
    const get = (headers) =>
      new Promise((resolve, reject) => {
        const request = http.get(
          { host: '127.0.0.1', port: address.port, path: address.pathname, headers },
          (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode));
          },
        );
        request.on('error', reject);
      });
    assert.equal(await get({ Range: 'bytes=0-9' }), 206);
    // A page elsewhere that points a host name of its own at this machine, or that names its own origin.
    assert.equal(await get({ Host: `quellary.example:${address.port}` }), 403);
    assert.equal(await get({ Origin: 'https://elsewhere.example' }), 403);
  });
});
