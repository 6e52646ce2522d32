// The AI text renderer (markdown, formulas, the limits on both) under a fuzz loop, as the native parsers are
// under libFuzzer: every committed seed, then mutations of them for a bounded time. An input that takes the
// renderer's thread longer than the per-input limit, throws, or comes out as markup that could run script, fails
// the run; it is kept beside the native fuzzers' findings, to be replayed with --replay.
//   node fuzz/markdown-fuzz.mjs <seed folder> [seconds] [artifact prefix]
//   node fuzz/markdown-fuzz.mjs --replay <file>...
import { createHash } from 'node:crypto';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { Worker } from 'node:worker_threads';

// The work an input may take the renderer's thread, which is the page's: formulas are rendered in a formula
// worker of its own, and waiting for them costs the thread nothing.
const LIMIT_MS = 5_000;
// How long an input may take in all: up to a hundred formulas, each of which may take the formula worker a second
// and, past that, a new worker.
const WAIT_LIMIT_MS = 300_000;
// A renderer load takes a second or two; a loaded machine can take many.
const LOAD_LIMIT_MS = 120_000;
const MAX_LENGTH = 65_536;
const POOL = 64;

// Pieces of markdown, of the formula delimiters the service writes, of KaTeX and of HTML.
const DICTIONARY = [
  '*', '**', '_', '__', '[', ']', '](', ')', '![', '`', '```', '~~~', '$', '$$', '\\', '\\(', '\\)', '\\[', '\\]',
  '\n', '\n\n', '\r\n', '\r', ' ', '  ', '    ', '\t', '> ', '- ', '* ', '+ ', '1. ', '2) ', '# ', '### ', '---',
  '===', '<', '>', '<div>', '</div>', '<!--', '<img src=x onerror=alert(1)>', '<script>', '&amp;', '&#x', ';', '|',
  '"', "'", ':', '[x]: /u "t"\n', '[x]', 'javascript:alert(1)', 'http://127.0.0.1/a', '<http://a>', '{', '}', '^',
  '\\frac{', '\\sqrt{', '\\left(', '\\right)', '\\begin{array}{cc}', '\\end{array}', '&', '\\\\', '\\href{javascript:x}{y}',
  '\\def\\a{\\a}', 'x', 'word ', 'é', '\u2028', '\u00a0',
  // Macros that make far more than their source, and sizes far past the panel.
  '\\def\\a{xxxxxxxxxx}', '\\def\\b{\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a}', '\\b', '\\newcommand{\\c}[1]{#1#1#1}', '\\c{', '\\let\\e\\b',
  '\\edef\\f{\\b}', '\\expandafter', '\\color{qqqqqqqq}', '\\current@color', '\\rule{99999em}{1em}', '\\kern-99999em',
  '\\raisebox{-99999em}{x}', '\\rule[-99999em]{1em}{1em}',
  // Symbols whose one token makes kilobytes of markup and a drawing, set by \let and pasted through parameters.
  '\\let', '\\oiint', '\\oiiint', '∯', '∰', '\\let\\o\\oiint', '\\def\\p#1{#1#1#1#1}', '\\p\\o', '\\expandafter\\p\\o', '\\p{',
];

/** A small seeded generator, so that a run can be told again from its seed. */
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { below: (n) => Math.floor(next() * n), pick: (list) => list[Math.floor(next() * list.length)] };
}

function mutate(text, others, random) {
  const at = random.below(text.length + 1);
  const span = () => {
    const start = random.below(text.length + 1);
    return [start, Math.min(text.length, start + 1 + random.below(64))];
  };
  switch (random.below(6)) {
    case 0:
      return text.slice(0, at) + random.pick(DICTIONARY) + text.slice(at);
    case 1:
      return text.slice(0, at) + String.fromCodePoint(random.below(0x3000)) + text.slice(at);
    case 2: {
      const [start, end] = span();
      return text.slice(0, start) + text.slice(end);
    }
    case 3: {
      // Repeats of a piece are what make a parser's work grow faster than its input.
      const [start, end] = span();
      return text.slice(0, end) + text.slice(start, end).repeat(1 + random.below(1 << random.below(12))) + text.slice(end);
    }
    case 4: {
      const other = random.pick(others);
      const start = random.below(other.length + 1);
      return text.slice(0, at) + other.slice(start, start + 1 + random.below(4096)) + text.slice(at);
    }
    default:
      return text.slice(0, at) + random.pick(DICTIONARY).repeat(1 + random.below(1 << random.below(14))) + text.slice(at);
  }
}

/** The renderer in a worker thread, replaced when an input holds it past the limit. */
class Renderer {
  async start() {
    // A page's script runs on a stack of about 1 MB; a worker's default is larger, and would hide a recursion too
    // deep for the page.
    this.worker = new Worker(new URL('./markdown-worker.mjs', import.meta.url), {
      env: { ...process.env, NODE_ENV: 'production' },
      resourceLimits: { maxOldGenerationSizeMb: 2048, stackSizeMb: 1 },
    });
    const answer = await this.#answer(LOAD_LIMIT_MS);
    if (!answer.ready) throw new Error(`the renderer did not load: ${answer.failed ?? 'in time'}`);
  }

  /** The worker's next message; { late } past the limit, { failed } when the worker died (out of memory, say). */
  #answer(limit) {
    return new Promise((resolve) => {
      const settle = (answer) => {
        clearTimeout(timer);
        this.worker.removeAllListeners('message').removeAllListeners('error');
        resolve(answer);
      };
      const timer = setTimeout(() => settle({ late: true }), limit);
      this.worker.once('message', settle);
      this.worker.once('error', (error) => settle({ failed: String(error) }));
    });
  }

  /** The fault of one input (null for none), and the time it took the renderer's thread. */
  async render(text) {
    this.worker.postMessage(text);
    const answer = await this.#answer(WAIT_LIMIT_MS);
    if (answer.late || answer.failed) {
      await this.worker.terminate();
      await this.start();
      return { ms: WAIT_LIMIT_MS, fault: answer.late ? `no answer in ${WAIT_LIMIT_MS} ms` : `the renderer's worker died: ${answer.failed}` };
    }
    const fault = answer.fault ?? (answer.ms > LIMIT_MS ? `${Math.round(answer.ms)} ms of the thread's work, more than ${LIMIT_MS} ms` : null);
    return { ms: answer.ms, fault };
  }

  stop() {
    return this.worker.terminate();
  }
}

async function replay(files) {
  const renderer = new Renderer();
  await renderer.start();
  let failed = false;
  for (const file of files) {
    const { ms, fault } = await renderer.render(await readFile(file, 'utf8'));
    console.log(`${file}: ${fault ?? 'no finding'} (${Math.round(ms)} ms)`);
    failed ||= fault !== null;
  }
  await renderer.stop();
  return failed ? 1 : 0;
}

async function fuzz(seedFolder, seconds, artifactPrefix) {
  const names = (await readdir(seedFolder)).sort();
  const seeds = await Promise.all(names.map((name) => readFile(path.join(seedFolder, name), 'utf8')));
  const seed = Number(process.env.QUELLARY_FUZZ_SEED ?? Date.now() % 2 ** 31);
  const random = generator(seed);
  const renderer = new Renderer();
  await renderer.start();

  const finding = async (text, fault) => {
    const file = `${artifactPrefix}${createHash('sha1').update(text).digest('hex')}`;
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, text);
    console.error(`fuzz markdown: FAILED (seed ${seed}): ${fault}\n  the input is kept in ${file}; replay it with: node web/fuzz/markdown-fuzz.mjs --replay ${file}`);
    await renderer.stop();
    return 1;
  };

  let runs = 0;
  for (const [index, text] of seeds.entries()) {
    const { fault } = await renderer.render(text);
    runs += 1;
    if (fault) return finding(text, `seed ${names[index]}: ${fault}`);
  }
  const pool = [...seeds];
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    let text = random.pick(pool);
    for (let i = 1 + random.below(4); i > 0; i--) text = mutate(text, seeds, random);
    text = text.slice(0, MAX_LENGTH);
    const { fault } = await renderer.render(text);
    runs += 1;
    if (fault) return finding(text, fault);
    if (pool.length < POOL) pool.push(text);
    else pool[seeds.length + random.below(POOL - seeds.length)] = text;
  }
  await renderer.stop();
  console.log(`fuzz markdown: ${runs} runs, no finding`);
  return 0;
}

const [first, ...rest] = process.argv.slice(2);
if (first === '--replay') process.exitCode = await replay(rest);
else if (first) process.exitCode = await fuzz(first, Number(rest[0] ?? 5), rest[1] ?? path.join(process.cwd(), 'markdown-'));
else {
  console.error('usage: markdown-fuzz.mjs <seed folder> [seconds] [artifact prefix] | --replay <file>...');
  process.exitCode = 2;
}
