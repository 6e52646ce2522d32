// What a full-stack test can make the desktop around the program do, in the test build: answer the native
// dialogs from a script, drop files on the window, and see what the desktop's opener (the browser) was given.
//
//   import { scriptDialogs, dialogCalls, endDialogScript, dropPaths, desktopMark, openerRuns,
//            waitForBrowserVisit } from './hooks.mjs';
//
//   // Dialogs: every open, save, message, ask and confirm dialog takes the next answer of the script instead
//   // of showing, until endDialogScript(). {accept: false} cancels; a file dialog's choice is `paths`
//   // (absolute), which the program may then use as if the user had picked them. Past the script's end a
//   // dialog is refused ("No scripted answer is left for this dialog").
//   await scriptDialogs(session, [{ accept: true, paths: ['/tmp/x/talk.mp3'] }, { accept: false }]);
//   ... the interface opens its dialogs ...
//   await dialogCalls(session);
//   // -> [{ command: 'open', window: 'main', args: { filters: [...], multiple: false, ... },
//   //       answer: { accept: true, paths: ['/tmp/x/talk.mp3'] } }, ...]  (args as the page sent them)
//
//   // A drop of files on the page, delivered as a drop from the file manager is: the page hears
//   // window://drag-drop {type: 'enter', paths, position}, {type: 'over', position} and
//   // {type: 'drop', paths, position}. `position` is a point of the page ({x, y}), the middle by default.
//   await dropPaths(session, ['/tmp/x/a.wav', '/tmp/x/b.mp3'], { position: { x: 200, y: 150 } });
//
//   // The desktop's opener, xdg-open (stand-ins/xdg-open): every run's arguments are noted, and a loopback
//   // http(s) address is fetched as a browser would, redirects followed, so that sign-in reaches the
//   // program's real callback server. Take a mark first to see only what came after it.
//   const mark = await desktopMark();
//   ... the interface opens the sign-in page ...
//   const visit = await waitForBrowserVisit('the sign-in page', (v) => v.url.includes('/desktop-callback'), mark);
//   // -> { url, hops: [{ url, status }, ..., { url, error } | { url, refused }] }
//   await openerRuns(mark);  // -> [['https://…'], ...], the argument vectors, oldest first
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';

import { setting, waitFor } from './webdriver.mjs';

const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUELLARY_IPC__.invoke(cmd, args).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (reason) => done({ ok: false, error: String(reason) }));`;

// Calls a test hook of the program from its page; a refusal throws with the host's text.
async function hook(session, command, args = {}) {
  const outcome = await session.executeAsync(INVOKE, `plugin:test-hooks|${command}`, args);
  if (!outcome.ok) throw new Error(`plugin:test-hooks|${command}: ${outcome.error}`);
  return outcome.value;
}

/** Answers the coming dialogs from `answers` ([{ accept, paths? }]), in order; the record starts afresh. */
export function scriptDialogs(session, answers) {
  return hook(session, 'set_dialog_script', { answers });
}

/** Shows the toolkit's own dialogs again. */
export function endDialogScript(session) {
  return hook(session, 'set_dialog_script', { answers: null });
}

/** The dialogs asked for since the script was set: [{ command, window, args, answer | error }]. */
export function dialogCalls(session) {
  return hook(session, 'dialog_calls');
}

/** Drops the files (absolute paths) on the page of the session's window. */
export function dropPaths(session, paths, { position } = {}) {
  return hook(session, 'drop_paths', position ? { paths, position } : { paths });
}

// What the stand-ins noted, by kind ('call.<pid>' for the opener's runs, 'visit.<pid>.json' for the browser's
// visits), oldest first. A file still being written ends in '.part' and is not read yet.
async function notes(kind, mark) {
  const dir = setting('QUELLARY_OPENED_DIR');
  const names = (await readdir(dir)).filter(
    (name) => name.startsWith(`${kind}.`) && !name.endsWith('.part') && !mark?.has(name),
  );
  const found = await Promise.all(
    names.map(async (name) => ({ name, at: (await stat(path.join(dir, name))).mtimeMs })),
  );
  found.sort((a, b) => a.at - b.at || a.name.localeCompare(b.name));
  return Promise.all(found.map(({ name }) => readFile(path.join(dir, name), 'utf8')));
}

/** A mark of everything the stand-ins noted so far; pass it to see only what came later. */
export async function desktopMark() {
  return new Set(await readdir(setting('QUELLARY_OPENED_DIR')));
}

/** The argument vectors the opener was run with (since `mark`), oldest first. */
export async function openerRuns(mark) {
  return (await notes('call', mark)).map((text) => text.split('\0').slice(0, -1));
}

/** The browser's finished visits (since `mark`): [{ url, hops }]. */
export async function browserVisits(mark) {
  return (await notes('visit', mark)).map((text) => JSON.parse(text));
}

/** Waits for a finished visit that `predicate` accepts, and returns it. */
export function waitForBrowserVisit(what, predicate, mark, options) {
  return waitFor(what, async () => (await browserVisits(mark)).find(predicate), options);
}
