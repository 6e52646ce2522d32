// Recordings-list benchmark, not a test: the real program listing 2,000 transcripts (every page of the list
// loaded, as scrolling to its end loads them), from the click on a row to its text shown in the editor and
// painted, against a plain list of the same 2,000 rows in the same page and place whose click shows the same
// text in a plain box where the editor is, interleaved round by round. Run by `make bench` through
// tests/e2e/run_e2e.sh; prints a plain line, and fails only when a text is not shown.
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
  timedTranscript,
} from './bench-support.mjs';

const ROUNDS = Number(process.env.QUELLARY_BENCH_ROUNDS ?? 7);
const TRANSCRIPTS = 2000;
// The two rows at the top of the list, clicked in turn (the first is shown at the start), so that every click
// changes the transcript shown.
const CLICKED = [1, 0];

const now = Date.now();
// One minute apart, all in the current month: the list opens the groups of today and of this month.
const monthStart = new Date(new Date(now).getFullYear(), new Date(now).getMonth(), 1).getTime();
const spacing = Math.min(60_000, Math.floor((now - monthStart) / (TRANSCRIPTS + 1)));
const name = (i) => `Meeting ${String(i + 1).padStart(4, '0')}.mp3`;
// Meetings of about five minutes, each of its own words, the last segment saying which meeting it was.
const meetings = Array.from({ length: TRANSCRIPTS }, (_, i) =>
  timedTranscript({ count: 12, seconds: 300, seed: 1000 + i, closing: `That was meeting number ${i + 1}.` }),
);

let program = {};
let session;

const rowCount = () => session.execute(`return document.querySelectorAll('[data-recording-id]').length;`);

before(async () => {
  program = await startSignedIn(
    'kite',
    meetings.map((meeting, i) => recordOf(meeting, { filename: name(i), created_at: new Date(now - (i + 1) * spacing).toISOString() })),
  );
  session = program.session;
  await installBenchPage(session);
  // Every page of the list, by scrolling to its end until all rows are there.
  await waitFor(
    `all ${TRANSCRIPTS} rows`,
    async () => {
      const count = await rowCount();
      if (count >= TRANSCRIPTS) return true;
      await session.execute(`const list = document.querySelector('[data-testid="recordings-scroll"]'); list.scrollTop = list.scrollHeight;`);
      return false;
    },
    { timeoutMs: 300_000, intervalMs: 250 },
  );
  assert.equal(await rowCount(), TRANSCRIPTS);
  await session.execute(`document.querySelector('[data-testid="recordings-scroll"]').scrollTop = 0;`);
  // The editor mounted with the newest transcript, so that the plain box can take its place.
  await clickWhenReady(session, rowXPath(name(0)));
  await waitFor('the first transcript in the editor', () => editorShows(session, meetings[0]));
  await inPage(
    session,
    'plainList',
    meetings.map((meeting, i) => ({ name: name(i).replace(/\.mp3$/, ''), length: '5:00', text: meeting.text })),
  );
  await inPage(session, 'fill', meetings[0].text);
});

after(async () => {
  if (session) await inPage(session, 'showPlain', false).catch(() => undefined);
  await stopSignedIn(program);
});

test(`a click on a row of a list of ${TRANSCRIPTS} transcripts to its text shown, beside a plain list`, { timeout: 1_800_000 }, async () => {
  const inProgram = [];
  const inPlain = [];
  // The first round warms the page's code up and is not counted.
  for (let round = 0; round <= ROUNDS * 2; round += 1) {
    const row = CLICKED[round % CLICKED.length];
    const meeting = meetings[row];

    await settle(session);
    await inPage(session, 'arm', 'click', condition(EDITOR, meeting));
    await clickWhenReady(session, rowXPath(name(row)));
    const programMs = await measured(session, `${name(row)} shown in the editor`);
    assert.ok(await editorShows(session, meeting), `the editor shows ${name(row)}`);
    if (round === 0) await shot(session, 'bench-list-opened.png');

    await inPage(session, 'showPlain', true);
    await settle(session);
    await inPage(session, 'arm', 'click', condition(PLAIN, meeting));
    await clickWhenReady(session, `//*[@data-bench-row='${row}']`);
    const plainMs = await measured(session, `${name(row)} shown in the plain box`);
    if (round === 0) await shot(session, 'bench-list-plain-opened.png');
    await inPage(session, 'showPlain', false);
    if (round > 0) {
      inProgram.push(programMs);
      inPlain.push(plainMs);
    }
  }
  console.log(
    `editor bench: a click on a row of ${TRANSCRIPTS} listed transcripts to its text painted: ${median(inProgram).toFixed(1)} ms in the program, ` +
      `${median(inPlain).toFixed(1)} ms in a plain list (medians of ${inProgram.length}), ratio ${(median(inProgram) / median(inPlain)).toFixed(1)} (goal: within 2)`,
  );
});
