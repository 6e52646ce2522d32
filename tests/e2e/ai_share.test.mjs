// Sharing and AI answers through the real program and the local service: a share target reaches the desktop's
// opener with the link encoded in its address, a link inside an AI answer opens through the host while the web
// view stays on its page, and answers whose formulas make far more than their source names hold the page, as a
// heartbeat in it measures, no longer than the costliest ordinary text does, and with many of those on screen
// characters typed into the question box show at the pace they are typed.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { COSTLY_FORMULA_ANSWERS, formulaSources, ordinaryFormulasAtBudget } from '../../web/test/formula-answers.mjs';
import { armTyping, longestHold, resetHeartbeat, typingTime } from '../../web/test/page-timing.mjs';
import { desktopMark, waitForBrowserVisit } from './hooks.mjs';
import {
  buttonNamed,
  clickOnceThere,
  clickShown,
  control,
  elementOnceThere,
  hasText,
  openedSince,
  resizeWindow,
  serviceOrigin,
  shot,
  signIn,
  signOut,
  startProgram,
  startService,
  waitForOpened,
} from './program.mjs';
import { waitFor } from './webdriver.mjs';

// A page of the service that the stand-in browser can fetch: the link of the AI answer leads there.
const ANSWER_LINK = `${serviceOrigin}/api/health?from=answer&x=1`;

let session;
let service;
let transcriptId;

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

// Buttons of the editor's toolbar are known by their titles too.
const button = (name) => buttonNamed(name, { orTitle: true });

before(async () => {
  service = await startService();
  await control({ jobs: { queuedMs: 0, processingMs: 0 } });
  transcriptId = await transcribed('Board meeting of the trustees.mp3');
  await control({
    signIn: 'kite',
    aiJobs: { queuedMs: 0, runningMs: 0 },
    ai: { answer: `The answer is \\( x^2 \\). See [the service page](${ANSWER_LINK}).` },
  });
  session = await startProgram();
  await signIn(session);
  const found = await waitFor('the recordings list', () =>
    session.execute(`
      const list = document.querySelector('[data-view="recordings-list"]');
      if (!list) return undefined;
      const editor = document.querySelector('[data-view="transcript-editor"]');
      const missing = [];
      if (list.children.length === 0) missing.push('the recordings list');
      if (editor && editor.children.length === 0) missing.push('the editor');
      if (missing.length > 0) return missing.join(' and ') + (missing.length > 1 ? ' are empty' : ' is empty');
      return document.querySelector('[data-recording-id]') ? 'real' : undefined;`),
  );
  assert.equal(found, 'real', 'the list and the editor are the real views');
  await clickOnceThere(session, `//*[@data-recording-id='${transcriptId}']`);
  await waitFor('the transcript in the editor', () => hasText(session, 'Local transcript of Board meeting of the trustees'));
});

after(async () => {
  if (session) await session.delete();
  service?.kill('SIGTERM');
});

describe('a share target in the real program', () => {
  test('reaches the desktop\'s opener with the link percent-encoded in its address', async () => {
    await clickShown(session, button('Share'));
    await clickOnceThere(session, "//*[@role='dialog']//label[normalize-space(.)='Anyone with the link will be able to read it.']");
    await clickOnceThere(session, button('Get Link'));
    const link = await waitFor('the share link', () =>
      session.execute("return document.querySelector('[aria-label=\"Share link\"]')?.value || undefined;"),
    );
    assert.match(link, new RegExp(`^${serviceOrigin}/s/[\\w-]+$`));
    await shot(session, 'e2e-share-dialog.png');

    const mark = await desktopMark();
    await clickOnceThere(session, button('Share via Facebook'));
    const opened = await waitForOpened('the share page to reach the opener', mark);
    assert.deepEqual(opened, [`https://www.facebook.com/sharer/sharer.php?u=${encodeURIComponent(link)}`]);
    await session.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
    });
    await waitFor('the share dialog to close', async () => !(await hasText(session, 'Share via')));
  });
});

describe('a link inside an AI answer', () => {
  test('opens through the host in the browser, and the web view stays on its page', async () => {
    await clickOnceThere(session, "//*[@role='tab'][normalize-space(.)='AI (Summarize & Ask)']");
    await clickOnceThere(session, button('Generate'));
    await waitFor('the summary', () => hasText(session, 'Key Moments'));
    const box = await elementOnceThere(session, "//input[@aria-label='Question']");
    await session.call('POST', `/element/${box}/value`, { text: 'What is the answer?' });
    await clickOnceThere(session, button('Send question'));
    await waitFor('the rendered answer', async () =>
      session.execute("return document.querySelector('[data-bubble=\"answer\"] .katex') !== null;"),
    );
    await shot(session, 'e2e-ai-answer.png');

    const page = await session.url();
    const mark = await desktopMark();
    await clickOnceThere(session, "//*[@data-bubble='answer']//a[normalize-space(.)='the service page']");
    const visit = await waitForBrowserVisit('the answer\'s link in the browser', (v) => v.url === ANSWER_LINK, mark);
    assert.equal(visit.hops.at(-1).status, 200);
    assert.deepEqual(await openedSince(mark), [ANSWER_LINK]);
    assert.equal(await session.url(), page, 'the web view stayed on its page');
    assert.ok(await hasText(session, 'What is the answer?'));

    // At the smallest window the answer's inline formula still stands whole on its line.
    await resizeWindow(session, 1040, 784);
    const boxes = await session.execute(`return document.querySelector('[data-bubble="answer"] .katex').getClientRects().length;`);
    assert.equal(boxes, 1);
    // The smaller panel holds less: the answer is brought into sight for the picture.
    await session.execute(`document.querySelector('[data-bubble="answer"]').scrollIntoView({ block: 'end' });`);
    await shot(session, 'e2e-ai-answer-1040x784.png');
  });
});

/** Runs one of the page-side measures (web/test/page-timing.mjs) in the page, and gives what it gives. */
const inPage = (measure, argument = null) =>
  session.executeAsync(`const done = arguments[arguments.length - 1]; Promise.resolve((${measure})(arguments[0])).then(done);`, argument);

describe('answers of costly formulas in the real program', () => {
  const ANSWER = `const answer = document.querySelectorAll('[data-bubble="answer"]')[arguments[0]];`;
  /** Asks a question the service answers with `text`: the longest hold of the page until the answer shows whole, and what it shows. */
  const ask = async (text) => {
    const index = await session.execute('return document.querySelectorAll(\'[data-bubble="answer"]\').length;');
    await control({ ai: { answer: text } });
    const box = await elementOnceThere(session, "//input[@aria-label='Question']");
    await session.call('POST', `/element/${box}/value`, { text: `Question ${index + 1}` });
    await inPage(resetHeartbeat);
    await clickOnceThere(session, button('Send question'));
    await waitFor(
      'the answer shown whole',
      () => session.execute(`${ANSWER} return answer?.querySelector('.prose p') != null && answer.querySelector('[data-markdown="pending"]') === null;`, index),
      { timeoutMs: 120_000 },
    );
    const held = await inPage(longestHold);
    const shown = await session.execute(
      `${ANSWER} return { markup: answer.innerHTML.length, formulas: answer.querySelectorAll('.katex').length, sources: [...answer.querySelectorAll('code')].map((code) => code.textContent) };`,
      index,
    );
    return { held, ...shown };
  };

  test('hold the page at most twice as long as the costliest ordinary text, and make at most three times its markup', async () => {
    const ordinary = await ask(ordinaryFormulasAtBudget());
    assert.equal(ordinary.formulas, 75);
    const past = [];
    for (const [name, text] of Object.entries(COSTLY_FORMULA_ANSWERS)) {
      const { held, markup, sources } = await ask(text);
      assert.deepEqual(sources, formulaSources(text), `${name} shows its formulas as their source`);
      if (held > 2 * ordinary.held || markup > 3 * ordinary.markup) past.push(`${name}: held ${Math.round(held)} ms, ${markup} characters`);
    }
    assert.deepEqual(past, [], `against the ordinary text's ${Math.round(ordinary.held)} ms and ${ordinary.markup} characters`);
    await shot(session, 'e2e-ai-costly-formulas.png');
  });

  test('leave typing in the question box at its pace, with more of the costliest ordinary texts on screen too', async () => {
    for (let more = 0; more < 3; more += 1) await ask(ordinaryFormulasAtBudget());
    // Once the panel has scrolled to the last answer, as it does a moment after the answer has come.
    await waitFor('the panel scrolled to the end of the last answer', () =>
      session.execute(
        `const view = document.querySelector('[data-view="ai-results"] [data-radix-scroll-area-viewport]'); return view.scrollTop > 0 && view.scrollTop + view.clientHeight >= view.scrollHeight - 1;`,
      ),
    );
    const box = await elementOnceThere(session, "//input[@aria-label='Question']");
    await inPage(armTyping, { selector: 'input[aria-label="Question"]', count: 12 });
    await session.call('POST', `/element/${box}/value`, { text: 'Still typing' });
    const typed = await waitFor('the typed characters shown', async () => (await inPage(typingTime)) ?? undefined);
    assert.ok(typed < 1_000, `12 characters took ${Math.round(typed)} ms to show`);
  });
});

// Last, so that the files after this one find the program signed out, as it started.
describe('signing out', () => {
  test('returns the real program to the sign-in screen', async () => {
    await signOut(session);
  });
});
