// Sharing and AI answers through the real program and the local service: a share target reaches the desktop's
// opener with the link encoded in its address, and a link inside an AI answer opens through the host while the
// web view stays on its page.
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
// A page of the service that the stand-in browser can fetch: the link of the AI answer leads there.
const ANSWER_LINK = `${serviceOrigin}/api/health?from=answer&x=1`;

let session;
let service;
let transcriptId;
// Why the roads below cannot be walked in this build (the list or the editor is still a placeholder), or null.
let placeholders = null;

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

async function control(method, route, body) {
  const answer = await fetch(`${serviceOrigin}${route}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.equal(answer.status, 200, await answer.clone().text());
  return answer.json();
}

const KITE = { Authorization: 'Bearer local-token-kite' };

async function asKite(method, route, body) {
  const answer = await fetch(`${serviceOrigin}${route}`, {
    method,
    headers: body === undefined ? KITE : { ...KITE, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(answer.ok, `${method} ${route}: ${answer.status} ${await answer.clone().text()}`);
  return answer.json();
}

/** A transcript of the kite account, made the way the program makes one: the record, its upload, its job. */
async function transcribed(filename) {
  const id = crypto.randomUUID();
  await asKite('POST', '/api/transcripts', { id, filename, duration: 0.01, language: 'en', output_format: 'plain' });
  const { uploadUrl, key } = await asKite('POST', '/api/storage/presign', { filename, contentType: 'audio/mpeg' });
  await fetch(uploadUrl, { method: 'PUT', body: 'ID3 audio' });
  const { job_id: job } = await asKite('POST', '/api/transcribe-job', { transcript_id: id, r2_key: key, language: 'en', duration_hours: 0.01 });
  await waitFor('the transcription job', async () => (await asKite('GET', `/api/job-status/${job}`)).status === 'completed');
  return id;
}

async function element(xpath) {
  const found = await waitFor(`an element at ${xpath}`, async () => {
    const all = await session.call('POST', '/elements', { using: 'xpath', value: xpath });
    return all.length > 0 ? all[0] : undefined;
  });
  return found[ELEMENT_KEY];
}
const click = async (xpath) => session.call('POST', `/element/${await element(xpath)}/click`, {});
const hasText = async (text) => (await session.execute('return document.body.innerText;')).includes(text);
const buttonNamed = (name) => `//button[normalize-space(.)='${name}' or @aria-label='${name}' or @title='${name}']`;
// The first of the elements at `xpath` that is shown (the editor has a narrow and a wide copy of some buttons).
async function clickShown(xpath) {
  const id = await waitFor(`a shown element at ${xpath}`, async () => {
    for (const found of await session.call('POST', '/elements', { using: 'xpath', value: xpath })) {
      if (await session.call('GET', `/element/${found[ELEMENT_KEY]}/displayed`)) return found[ELEMENT_KEY];
    }
    return undefined;
  });
  await session.call('POST', `/element/${id}/click`, {});
}

async function shot(name) {
  await mkdir(artifacts, { recursive: true });
  await writeFile(path.join(artifacts, name), await session.screenshot());
}

const openedSince = async (mark) => (await openerRuns(mark)).map((args) => args[0]);

async function signIn() {
  await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
  const mark = await desktopMark();
  await click(buttonNamed('Continue to sign in'));
  await waitForBrowserVisit('the sign-in page', (visit) => visit.url.startsWith(`${serviceOrigin}/desktop-callback`), mark);
  await waitFor('the signed-in screen', () => hasText('kite@quellary.test'));
}

before(async () => {
  service = await startService();
  await control('PATCH', '/__control', { jobs: { queuedMs: 0, processingMs: 0 } });
  transcriptId = await transcribed('Board meeting of the trustees.mp3');
  await control('PATCH', '/__control', {
    signIn: 'kite',
    aiJobs: { queuedMs: 0, runningMs: 0 },
    ai: { answer: `The answer is \\( x^2 \\). See [the service page](${ANSWER_LINK}).` },
  });
  session = await Session.start(driverUrl, {
    browserName: 'quellary',
    'webkitgtk:browserOptions': { binary: wrapper, args: [program, '--automation'] },
    timeouts: { script: 60_000, pageLoad: 120_000, implicit: 0 },
  });
  await signIn();
  const found = await waitFor('the recordings list', () =>
    session.execute(`
      const list = document.querySelector('[data-view="recordings-list"]');
      if (!list) return undefined;
      const editor = document.querySelector('[data-view="transcript-editor"]');
      const missing = [];
      if (list.children.length === 0) missing.push('the recordings list');
      if (editor && editor.children.length === 0) missing.push('the editor');
      if (missing.length > 0) return missing.join(' and ') + (missing.length > 1 ? ' are placeholders' : ' is a placeholder') + ' in this build';
      return document.querySelector('[data-recording-id]') ? 'real' : undefined;`),
  );
  if (found !== 'real') {
    placeholders = found;
    return;
  }
  await click(`//*[@data-recording-id='${transcriptId}']`);
  await waitFor('the transcript in the editor', () => hasText('Local transcript of Board meeting of the trustees'));
});

after(async () => {
  if (session) await session.delete();
  service?.kill('SIGTERM');
});

describe('a share target in the real program', () => {
  test('reaches the desktop\'s opener with the link percent-encoded in its address', async (t) => {
    if (placeholders) return t.skip(placeholders);
    await clickShown(buttonNamed('Share'));
    await click("//*[@role='dialog']//label[normalize-space(.)='Anyone with the link will be able to read it.']");
    await click(buttonNamed('Get Link'));
    const link = await waitFor('the share link', () =>
      session.execute("return document.querySelector('[aria-label=\"Share link\"]')?.value || undefined;"),
    );
    assert.match(link, new RegExp(`^${serviceOrigin}/s/[\\w-]+$`));
    await shot('e2e-share-dialog.png');

    const mark = await desktopMark();
    await click(buttonNamed('Share via Facebook'));
    const opened = await waitFor('the share page to reach the opener', async () => {
      const links = await openedSince(mark);
      return links.length > 0 ? links : undefined;
    });
    assert.deepEqual(opened, [`https://www.facebook.com/sharer/sharer.php?u=${encodeURIComponent(link)}`]);
    await session.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
    });
    await waitFor('the share dialog to close', async () => !(await hasText('Share via')));
  });
});

describe('a link inside an AI answer', () => {
  test('opens through the host in the browser, and the web view stays on its page', async (t) => {
    if (placeholders) return t.skip(placeholders);
    await click("//*[@role='tab'][normalize-space(.)='AI (Summarize & Ask)']");
    await click(buttonNamed('Generate'));
    await waitFor('the summary', () => hasText('Key Moments'));
    const box = await element("//input[@aria-label='Question']");
    await session.call('POST', `/element/${box}/value`, { text: 'What is the answer?' });
    await click(buttonNamed('Send question'));
    await waitFor('the rendered answer', async () =>
      session.execute("return document.querySelector('[data-bubble=\"answer\"] .katex') !== null;"),
    );
    await shot('e2e-ai-answer.png');

    const page = await session.url();
    const mark = await desktopMark();
    await click("//*[@data-bubble='answer']//a[normalize-space(.)='the service page']");
    const visit = await waitForBrowserVisit('the answer\'s link in the browser', (v) => v.url === ANSWER_LINK, mark);
    assert.equal(visit.hops.at(-1).status, 200);
    assert.deepEqual(await openedSince(mark), [ANSWER_LINK]);
    assert.equal(await session.url(), page, 'the web view stayed on its page');
    assert.ok(await hasText('What is the answer?'));
  });
});

// Last, so that the files after this one find the program signed out, as it started.
describe('signing out', () => {
  test('returns the real program to the sign-in screen', async () => {
    await click("//*[@role='button'][.//*[normalize-space(.)='kite@quellary.test']]");
    await click("//*[@role='menuitem'][normalize-space(.)='Sign out']");
    await click(buttonNamed('Sign Out'));
    await waitFor('the sign-in screen', () => hasText('Continue to sign in'));
  });
});
