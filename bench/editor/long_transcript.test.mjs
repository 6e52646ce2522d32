// Editor benchmark, not a test: a 2-hour transcript of 1,500 timed segments with speakers in the real program,
// each measure beside a plain contenteditable of the same page holding the same text in the same size and place,
// interleaved round by round. Opening: from the click on the transcript's row to its text shown and painted,
// against a click that fills the plain box. A keystroke: from its key's arrival in the page to the frame that
// showed the character painted, the keys pressed through the driver as the keyboard sends them. Run by
// `make bench` through tests/e2e/run_e2e.sh; prints plain lines, and fails only when a text is not shown.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { clickWhenReady, shot } from '../../tests/e2e/program.mjs';
import { waitFor } from '../../tests/e2e/webdriver.mjs';
import {
  condition,
  EDITOR,
  editorShows,
  inPage,
  installBenchPage,
  measured,
  median,
  PLAIN,
  recordOf,
  rowXPath,
  settle,
  startSignedIn,
  stopSignedIn,
  stamp,
  timedTranscript,
} from './bench-support.mjs';

const OPEN_ROUNDS = Number(process.env.QUELLARY_BENCH_ROUNDS ?? 7);
const KEY_ROUNDS = Number(process.env.QUELLARY_BENCH_ROUNDS ?? 7);
const KEYS_PER_ROUND = 3;
const SEGMENTS = 1500;

const long = timedTranscript({ count: SEGMENTS, seconds: 2 * 3600, seed: 7, closing: 'And that is where we stop for today.' });
const short = timedTranscript({ count: 6, seconds: 60, seed: 3, closing: 'That was the short one.' });
const LONG = 'Quarterly review, two hours.mp3';
const SHORT = 'Stand-up, one minute.mp3';
const now = Date.now();

let program = {};
let session;

const plainShows = (t) =>
  session.execute(`return window.__editorBench.shows(document.getElementById('bench-plain-editor'), arguments[0], arguments[1]);`, t.first, t.last);

const KEY = 'x';
const press = (key) =>
  session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
const report = (what, program, plain, goal) =>
  console.log(
    `editor bench: ${what}: ${median(program).toFixed(1)} ms in the editor, ${median(plain).toFixed(1)} ms in a plain contenteditable ` +
      `(medians of ${program.length}), ratio ${(median(program) / median(plain)).toFixed(1)} (goal: within ${goal})`,
  );

before(async () => {
  program = await startSignedIn('kite', [
    recordOf(short, { filename: SHORT, created_at: new Date(now - 60_000).toISOString() }),
    recordOf(long, { filename: LONG, created_at: new Date(now - 120_000).toISOString() }),
  ]);
  session = program.session;
  await installBenchPage(session);
  // The editor mounted once, with the short transcript, so that the stand-in can take its place.
  await clickWhenReady(session, rowXPath(SHORT));
  await waitFor('the short transcript in the editor', () => editorShows(session, short));
  await inPage(session, 'plainEditor');
});

after(async () => {
  if (session) await inPage(session, 'showPlain', false).catch(() => undefined);
  await stopSignedIn(program);
});

test('opening a 2-hour transcript of 1,500 segments, and a keystroke in it, beside a plain contenteditable', { timeout: 1_800_000 }, async () => {
  // Opening. The first round of each warms the page's code up and is not counted.
  const openProgram = [];
  const openPlain = [];
  // The plain road's click: a box over the long transcript's own row.
  await inPage(session, 'plainOpener', rowXPath(LONG), long.text);
  const plainRow = `//*[@id='bench-plain-open']`;
  for (let round = 0; round <= OPEN_ROUNDS; round += 1) {
    // The program: from the short transcript to the long one.
    await clickWhenReady(session, rowXPath(SHORT));
    await waitFor('the short transcript in the editor', () => editorShows(session, short));
    await settle(session);
    await inPage(session, 'arm', 'click', condition(EDITOR, long));
    await clickWhenReady(session, rowXPath(LONG));
    const programMs = await measured(session, 'the long transcript opened in the editor');
    assert.ok(await editorShows(session, long), 'the editor shows the long transcript');
    assert.equal(await session.execute(`return document.querySelectorAll('.ProseMirror > p').length;`), SEGMENTS, 'a paragraph per segment');
    if (round === 0) await shot(session, 'bench-editor-opened.png');

    // The plain road: an empty box, then a click that fills it with the same text.
    await session.execute(`window.__editorBench.plainEditor().replaceChildren();`);
    await inPage(session, 'showPlain', true);
    await settle(session);
    await inPage(session, 'arm', 'click', condition(PLAIN, long));
    await clickWhenReady(session, plainRow);
    const plainMs = await measured(session, 'the long transcript shown in the plain box');
    assert.ok(await plainShows(long), 'the plain box shows the long transcript');
    if (round === 0) await shot(session, 'bench-editor-plain-opened.png');
    await inPage(session, 'showPlain', false);
    if (round > 0) {
      openProgram.push(programMs);
      openPlain.push(plainMs);
    }
  }
  report(`opening a 2-hour transcript (${SEGMENTS} segments) from the click to its text painted`, openProgram, openPlain, 2);

  // Keystrokes, in the editor holding the long transcript and in the plain box holding its text. The caret goes
  // into the same line of each, a few lines down, by a click as a user puts it there.
  await waitFor('the long transcript in the editor', () => editorShows(session, long));
  // The fifth segment's line: the fifth paragraph of the editor (its speaker lines are blocks of their own
  // kind), and the line of the plain box that starts with the segment's time.
  const LINE = 4;
  const { start, text } = long.segments[LINE];
  const plainLine = long.text.split('\n').filter((line) => line.trim() !== '').indexOf(`${stamp(start)}  ${text}`);
  assert.ok(plainLine >= 0);
  const inEditor = `(//div[contains(@class, 'ProseMirror')]/p)[${LINE + 1}]`;
  const inPlain = `(//*[@id='bench-plain-editor']/p)[${plainLine + 1}]`;
  const keysProgram = [];
  const keysPlain = [];
  const keysIn = (box) => session.execute(`return ${box}.textContent.split(arguments[0]).length - 1;`, KEY);
  const keysBefore = { 'the editor': await keysIn(EDITOR), 'the plain box': await keysIn(PLAIN) };
  const typeKeys = async (where, into) => {
    await clickWhenReady(session, where);
    await settle(session);
    const times = [];
    for (let key = 0; key < KEYS_PER_ROUND; key += 1) {
      await inPage(session, 'armKey');
      await press(KEY);
      times.push(await measured(session, `a keystroke in ${into}`));
      await settle(session, 250);
    }
    return times;
  };
  for (let round = 0; round <= KEY_ROUNDS; round += 1) {
    const programTimes = await typeKeys(inEditor, 'the editor');
    await inPage(session, 'showPlain', true);
    const plainTimes = await typeKeys(inPlain, 'the plain box');
    await inPage(session, 'showPlain', false);
    if (round > 0) {
      keysProgram.push(...programTimes);
      keysPlain.push(...plainTimes);
    }
  }
  // Every key reached both texts.
  const typed = (KEY_ROUNDS + 1) * KEYS_PER_ROUND;
  for (const [box, name] of [[EDITOR, 'the editor'], [PLAIN, 'the plain box']]) {
    assert.equal((await keysIn(box)) - keysBefore[name], typed, `${name} holds every key typed`);
  }
  await shot(session, 'bench-editor-typed.png');
  report(`a keystroke to its paint in a 2-hour transcript (${SEGMENTS} segments)`, keysProgram, keysPlain, 1.5);
});
