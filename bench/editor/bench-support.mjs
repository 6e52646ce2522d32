// What the editor benchmarks share: the transcripts they seed (timed segments with speakers, in the text form the
// service returns), the program signed in afresh against the local service, and the page side of a measurement,
// which times the same way for the program's own views and for the plain stand-ins put beside them.
import assert from 'node:assert/strict';

import {
  callService,
  control,
  endSession,
  exists,
  REFRESH_RECORDINGS,
  SIGN_IN_BUTTON,
  signIn,
  startProgram,
  startService,
  waitForMainWindow,
} from '../../tests/e2e/program.mjs';
import { waitFor } from '../../tests/e2e/webdriver.mjs';

// ---------------------------------------------------------------------------------------------------------
// Transcripts.

const VOCABULARY = (
  'so we looked at the numbers again and the second quarter came out better than anyone had expected ' +
  'which means the team can hire two more people before the summer while the budget for travel stays ' +
  'where it was last year and nobody has asked for more than that yet but we should still check with ' +
  'finance about the new office lease because the landlord wants an answer by the end of next month'
).split(' ');

const two = (n) => String(n).padStart(2, '0');
/** `[hh:mm:ss.mmm]`, as the service writes a segment's start. */
export const stamp = (seconds) => {
  const ms = Math.round(seconds * 1000);
  return `[${two(Math.floor(ms / 3_600_000))}:${two(Math.floor(ms / 60_000) % 60)}:${two(Math.floor(ms / 1000) % 60)}.${String(ms % 1000).padStart(3, '0')}]`;
};

/** A small deterministic generator, so that every run types into the same text. */
function randomOf(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

/**
 * A transcript of `count` timed segments over `seconds`, three speakers taking turns of one to six segments, as
 * the service returns one: the text's blocks are separated by a blank line, a block of a new speaker starts with
 * its "Speaker N:" line, every segment line with its start and two spaces. The last segment says `closing`.
 */
export function timedTranscript({ count, seconds, seed, closing }) {
  const random = randomOf(seed);
  const step = seconds / count;
  const segments = [];
  const blocks = [];
  let speaker = -1;
  let turnLeft = 0;
  for (let i = 0; i < count; i += 1) {
    if (turnLeft === 0) {
      speaker = (speaker + 1 + Math.floor(random() * 2)) % 3;
      turnLeft = 1 + Math.floor(random() * 6);
    }
    turnLeft -= 1;
    const length = 8 + Math.floor(random() * 14);
    const from = Math.floor(random() * VOCABULARY.length);
    const words = Array.from({ length }, (_, k) => VOCABULARY[(from + k) % VOCABULARY.length]).join(' ');
    const text = i === count - 1 ? closing : `${words.charAt(0).toUpperCase()}${words.slice(1)}.`;
    const start = Math.round(i * step * 1000) / 1000;
    const line = `${stamp(start)}  ${text}`;
    const previous = segments.at(-1);
    blocks.push(previous?.speaker !== speaker ? `Speaker ${speaker + 1}:\n${line}` : line);
    segments.push({ start, end: Math.round((start + step * 0.95) * 1000) / 1000, text, speaker });
  }
  return { text: blocks.join('\n\n'), segments, duration: seconds / 3600, first: segments[0].text, last: closing };
}

/** A service record of the transcript, without audio: the benchmarks measure the text. */
export const recordOf = (transcript, fields) => ({
  transcript_text: transcript.text,
  raw_transcript_with_timestamps: transcript.segments,
  duration: transcript.duration,
  output_format: 'timestamps',
  enable_diarization: true,
  audio: false,
  ...fields,
});

// ---------------------------------------------------------------------------------------------------------
// The program.

export const rowXPath = (filename) => `//*[@data-recording-id][.//p[@title='${filename}']]`;

/** The service started with the account's transcripts, and the program started and signed in as that account. */
export async function startSignedIn(plan, records) {
  const started = { service: await startService() };
  try {
    await callService('POST', '/__control/reset');
    await control({ signIn: plan });
    // In parts: the service takes bodies of a megabyte at most.
    for (let at = 0; at < records.length; at += 100) {
      await callService('POST', '/__control/transcripts', { plan, transcripts: records.slice(at, at + 100) });
    }
    // Long page scripts (a list of thousands of rows built in one go) need more than the usual minute.
    started.session = await startProgram({ scriptTimeoutMs: 300_000 });
    const { session } = started;
    await waitFor('the sign-in or the signed-in screen', async () => (await exists(session, SIGN_IN_BUTTON)) || (await exists(session, REFRESH_RECORDINGS)), {
      timeoutMs: 90_000,
    });
    // An earlier file of the same run may have left the program signed in.
    if (!(await exists(session, SIGN_IN_BUTTON))) await endSession(session);
    await waitForMainWindow(session);
    await signIn(session, plan);
    return started;
  } catch (error) {
    // A start that failed leaves nothing running that would hold the test run open.
    await stopSignedIn(started).catch(() => undefined);
    throw error;
  }
}

/** The program as a file found it: signed out, the session and the service ended, also after a crash. */
export async function stopSignedIn({ service, session }) {
  try {
    if (session) {
      try {
        if (!(await exists(session, SIGN_IN_BUTTON))) await endSession(session);
      } finally {
        await session.delete();
      }
    }
  } finally {
    service?.kill('SIGTERM');
  }
}

// ---------------------------------------------------------------------------------------------------------
// The page side.

/**
 * Installs `window.__editorBench` in the page. A measurement is armed for the next `keydown` or `click` that
 * reaches the page: it starts when the event arrives (the first listener, on the window, in the capture phase)
 * and ends at the animation frame after the one in which its condition first holds, that is once the frame
 * that showed the change has been laid out and painted. The plain stand-ins are fixed boxes over the program's
 * own views (the same size and place, the same font), holding the same text as plain paragraphs.
 */
function installPage() {
  if (window.__editorBench) return;
  const bench = {
    armed: null,
    last: null,
    /** The block (paragraph) that holds the caret. */
    caretBlock() {
      const node = document.getSelection()?.focusNode;
      const element = node ? (node.nodeType === Node.TEXT_NODE ? node.parentElement : node) : null;
      return element?.closest('p') ?? null;
    },
    /** Arms the next `type` event; `condition` is an expression that holds once the result is shown. */
    arm(type, condition) {
      bench.last = null;
      bench.armed = { type, holds: new Function(`return (${condition});`) };
    },
    /** Arms the next key: shown once the caret's block holds more characters than it does now. */
    armKey() {
      const block = bench.caretBlock();
      if (!block) throw new Error('no caret in a paragraph');
      bench.keyLength = block.textContent.length;
      bench.arm('keydown', 'window.__editorBench.caretBlock()?.textContent.length > window.__editorBench.keyLength');
    },
    /** The last measurement: { ms } once it ended, { error } if its condition never held. */
    result() {
      return bench.last;
    },
    /** Whether the box holds the text whose first and last segments are given, as blocks of their own. */
    shows(box, first, last) {
      if (!box) return false;
      const opening = [...box.children].slice(0, 3).some((block) => block.textContent.includes(first));
      return opening && (box.lastElementChild?.textContent.includes(last) ?? false);
    },
    /** The program's editor, with the text whose first and last segments are given. */
    editorShows(first, last) {
      return bench.shows(document.querySelector('.ProseMirror'), first, last);
    },
    /** A fixed box over `element`, the same size and place, on the page's own background. */
    standIn(id, element) {
      const box = document.createElement('div');
      box.id = id;
      const rect = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      Object.assign(box.style, {
        position: 'fixed',
        left: `${rect.left}px`,
        top: `${rect.top}px`,
        width: `${rect.width}px`,
        height: `${rect.height}px`,
        boxSizing: 'border-box',
        overflowY: 'auto',
        padding: style.padding,
        fontSize: style.fontSize,
        lineHeight: style.lineHeight,
        fontFamily: style.fontFamily,
        color: getComputedStyle(document.body).color,
        background: getComputedStyle(document.body).backgroundColor,
        zIndex: '2147483647',
        display: 'none',
        outline: 'none',
      });
      document.body.append(box);
      return box;
    },
    /** A plain contenteditable standing in for the editor: one paragraph per line of the text. */
    plainEditor() {
      if (!bench.editorBox) {
        bench.editorBox = bench.standIn('bench-plain-editor', document.querySelector('.ProseMirror'));
        bench.editorBox.contentEditable = 'true';
        bench.editorBox.spellcheck = false;
        // The editor's paragraph spacing.
        const sheet = document.createElement('style');
        sheet.textContent = '#bench-plain-editor p { margin: 0.5rem 0; }';
        document.head.append(sheet);
      }
      return bench.editorBox;
    },
    /** Fills the plain editor with the text, as plain paragraphs. */
    fill(text) {
      const box = bench.plainEditor();
      const lines = text.split('\n').filter((line) => line.trim() !== '');
      const fragment = document.createDocumentFragment();
      for (const line of lines) {
        const p = document.createElement('p');
        p.textContent = line;
        fragment.append(p);
      }
      box.replaceChildren(fragment);
    },
    /**
     * Shows the plain stand-ins, or the program's own views again. What a stand-in stands for is taken out of the
     * page's rendering meanwhile: hidden but laid out, a list of thousands of rows still costs every frame of the
     * page tens of milliseconds, which would be counted to the plain road.
     */
    showPlain(plain) {
      for (const { box, original } of bench.pairs()) {
        box.style.display = plain ? 'block' : 'none';
        if (original) original.style.display = plain ? 'none' : '';
      }
    },
    pairs() {
      const pairs = [];
      if (bench.editorBox) pairs.push({ box: bench.editorBox, original: document.querySelector('.ProseMirror').parentElement });
      if (bench.listBox) pairs.push({ box: bench.listBox, original: document.querySelector('[data-testid="recordings-scroll"]') });
      if (bench.openBox) pairs.push({ box: bench.openBox, original: null });
      return pairs;
    },
    /** A plain box over the transcript's row (`xpath`), whose click fills the plain editor with `text`. */
    plainOpener(xpath, text) {
      const row = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      const box = bench.standIn('bench-plain-open', row);
      box.textContent = row.innerText;
      box.addEventListener('click', () => bench.fill(text));
      bench.openBox = box;
      bench.plainEditor();
    },
    /**
     * A plain list standing in for the recordings list: a row per transcript (its name and length), and a
     * click on a row shows its text in the plain editor.
     */
    plainList(rows) {
      const box = bench.standIn('bench-plain-list', document.querySelector('[data-testid="recordings-scroll"]'));
      const fragment = document.createDocumentFragment();
      rows.forEach((row, i) => {
        const item = document.createElement('div');
        item.dataset.benchRow = String(i);
        Object.assign(item.style, { minHeight: '60px', padding: '8px 12px', cursor: 'pointer' });
        const name = document.createElement('p');
        name.textContent = row.name;
        const length = document.createElement('p');
        length.textContent = row.length;
        item.append(name, length);
        item.addEventListener('click', () => bench.fill(row.text));
        fragment.append(item);
      });
      box.append(fragment);
      bench.listBox = box;
      bench.plainEditor();
    },
  };
  const measure = (event) => {
    const armed = bench.armed;
    if (!armed || armed.type !== event.type) return;
    bench.armed = null;
    const started = performance.now();
    const check = () => {
      let holds = false;
      try {
        holds = armed.holds();
      } catch {
        // Not there yet.
      }
      if (holds) {
        requestAnimationFrame(() => {
          bench.last = { ms: performance.now() - started };
        });
      } else if (performance.now() - started > 120_000) {
        bench.last = { error: 'the change was never shown' };
      } else {
        requestAnimationFrame(check);
      }
    };
    requestAnimationFrame(check);
  };
  window.addEventListener('keydown', measure, true);
  window.addEventListener('click', measure, true);
  window.__editorBench = bench;
}

export const installBenchPage = (session) => session.execute(`(${installPage.toString()})();`);

/** Calls a method of the page's bench object with JSON arguments. */
export const inPage = (session, method, ...args) =>
  session.execute(`return window.__editorBench[arguments[0]](...arguments[1]);`, method, args);

/** Waits for the armed measurement to end, and gives its milliseconds. */
export async function measured(session, what) {
  const result = await waitFor(what, () => inPage(session, 'result'), { timeoutMs: 150_000, intervalMs: 20 });
  assert.equal(result.error, undefined, `${what}: ${result.error}`);
  return result.ms;
}

/** Lets the page come to rest: two frames, then a pause for what they started. */
export const settle = (session, ms = 400) =>
  session.executeAsync(`const done = arguments[1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, arguments[0])));`, ms);

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Whether the program's editor shows the transcript's first and last segments. */
export const editorShows = (session, t) => inPage(session, 'editorShows', t.first, t.last);
/** The page-side test that `box` shows the transcript, for a measurement's end. */
export const condition = (box, t) => `window.__editorBench.shows(${box}, ${JSON.stringify(t.first)}, ${JSON.stringify(t.last)})`;
export const EDITOR = `document.querySelector('.ProseMirror')`;
export const PLAIN = `document.getElementById('bench-plain-editor')`;
