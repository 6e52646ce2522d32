// How much of an AI text goes through the markdown renderer. The parser's work on some shapes of text grows
// with the square of their size (runs of unmatched emphasis marks or brackets within one paragraph, containers
// nested thousands deep), and the renderer recurses once per level of nesting: 60 KB of such text holds the
// page for minutes, and a re-render pays again. The text is measured here in one pass, block by block, against
// limits far above what ordinary answers need; the longest beginning within them is rendered, and the rest,
// from the first block that would pass them, is shown as plain text.
//
// The measure must never be lower than the parser's real work, so wherever it cannot tell for sure how the
// parser reads a line (a code block, a lazy continuation, a marker that does not open a list), it takes the
// costlier reading.
import { normalizeMathDelimiters } from './math-delimiters';

export interface MarkdownSplit {
  /** The beginning that goes through the renderer, as the service wrote it. */
  markdown: string;
  /** The rest, shown as plain text; empty when the whole text fits. */
  plain: string;
}

// Characters of the rewritten text: the parser and the formulas' renderer take time in proportion to them.
export const MAX_MARKDOWN_LENGTH = 32_000;
// The sum, over the stretches of text that may be one paragraph, of the square of their marks (see below): the
// work of pairing emphasis marks and brackets, which looks back over every earlier mark of its paragraph.
export const MAX_MARK_WORK = 1_000_000;
// Levels of block quotes and list items a line may reach.
export const MAX_NESTING = 32;

const BLANK = /^[ \t]*(?:\r\n?|\n)?$/;

/** The lines of a text with their line endings (\n, \r or both, as the parser reads them), and where each starts. */
function* linesOf(text: string): Generator<{ start: number; line: string }> {
  for (let start = 0; start < text.length; ) {
    let end = start;
    while (end < text.length && text[end] !== '\n' && text[end] !== '\r') end += 1;
    if (text[end] === '\r' && text[end + 1] === '\n') end += 2;
    else if (end < text.length) end += 1;
    yield { start, line: text.slice(start, end) };
    start = end;
  }
}

const isBlank = (char: string | undefined) => char === ' ' || char === '\t';
const isDigit = (char: string | undefined) => char !== undefined && char >= '0' && char <= '9';

// Marks that make tokens of their own inside a paragraph. A run of backticks or of dollar signs opens or closes
// one code span or formula, and counts once; every other mark counts by itself (a run of asterisks nests).
const SINGLE_MARKS = new Set(['*', '_', '[', ']', '!', '&', '<', '\\']);
const RUN_MARKS = new Set(['`', '$']);

function marksOf(line: string): number {
  let marks = 1; // the line ending
  for (let i = 0; i < line.length; i++) {
    const char = line[i] as string;
    if (SINGLE_MARKS.has(char)) marks += 1;
    else if (RUN_MARKS.has(char) && line[i - 1] !== char) marks += 1;
  }
  return marks;
}

type Marker = 'bullet' | 'one' | 'ordered';

interface Prefix {
  /** Columns of blanks before the first marker. */
  indent: number;
  /** Columns of blanks anywhere in the prefix. */
  blanks: number;
  quotes: number;
  listMarkers: number;
  first: Marker | null;
  /** Whether anything but blanks follows the first list marker. */
  firstHasContent: boolean;
}

/** The container markers at the start of a line, as far as the parser could read them as such. */
function prefixOf(line: string): Prefix {
  const prefix: Prefix = { indent: 0, blanks: 0, quotes: 0, listMarkers: 0, first: null, firstHasContent: false };
  let i = 0;
  for (;;) {
    while (isBlank(line[i])) {
      prefix.blanks += line[i] === '\t' ? 4 : 1;
      i += 1;
    }
    if (prefix.quotes + prefix.listMarkers === 0) prefix.indent = prefix.blanks;
    const char = line[i];
    let marker: Marker | null = null;
    let end = i;
    if (char === '>') {
      prefix.quotes += 1;
      i += 1;
      continue;
    }
    if (char === '-' || char === '+' || char === '*') {
      marker = 'bullet';
      end = i + 1;
    } else if (isDigit(char)) {
      while (end - i < 9 && isDigit(line[end])) end += 1;
      if (line[end] === '.' || line[end] === ')') {
        marker = end - i === 1 && char === '1' ? 'one' : 'ordered';
        end += 1;
      }
    }
    const after = line[end];
    if (marker === null || !(after === undefined || isBlank(after) || after === '\r' || after === '\n')) break;
    if (prefix.quotes + prefix.listMarkers === 0) {
      prefix.first = marker;
      prefix.firstHasContent = line.slice(end).trim() !== '';
    }
    prefix.listMarkers += 1;
    i = end;
  }
  return prefix;
}

/** A fenced code block that is open: its fence's character and length. */
interface Fence {
  char: string;
  length: number;
}

// A fence at the very start of a line opens a code block (or, of dollar signs, a formula block) at the top level
// whatever containers were open: such a line is no paragraph's continuation, so it closes them all. Inside, the
// parser reads no marks and opens no containers until the closing fence. A fence that is indented may lie in a
// container whose end would end the block with it, so only the unindented ones are trusted; and none once a line
// may have opened raw HTML, which can run on over blank lines and hold a fence as its own text.
const OPENING_FENCE = /^(`{3,}|~{3,}|\${2,})/;
const CLOSING_FENCE = /^ {0,3}(`{3,}|~{3,}|\${2,})[ \t]*(?:\r\n?|\n)?$/;
const MAY_OPEN_HTML = /^[ \t>*+\-\d.)]*</;

function openingFence(line: string): Fence | null {
  const found = OPENING_FENCE.exec(line);
  if (!found) return null;
  const fence = found[1] as string;
  const char = fence[0] as string;
  // The info string of a backtick or dollar fence may hold none of its fence's character.
  if (char !== '~' && line.slice(fence.length).includes(char)) return null;
  return { char, length: fence.length };
}

function closes(fence: Fence, line: string): boolean {
  const found = CLOSING_FENCE.exec(line);
  const closing = found?.[1];
  return closing !== undefined && closing[0] === fence.char && closing.length >= fence.length;
}

interface BlockMeasure {
  length: number;
  markWork: number;
  /** The deepest nesting a line of the block may reach, and the nesting it may leave open. */
  nesting: number;
  /** The fenced block still open after the block, which blank lines do not end. */
  fence: Fence | null;
  /** Whether fences are still trusted. */
  fencesTrusted: boolean;
}

/**
 * One block (lines between blank lines) of the rewritten text. `openBefore` is how deep the lines before it may
 * have left the nesting.
 *
 * Paragraphs never span a blank line, so a block bounds the paragraphs in it; within it, a line that starts a
 * list item with content always ends the paragraph before it (an ordered item not numbered 1 only when it
 * follows another item or opens the block). Nesting: a line can keep open at most the levels the line before
 * left open, and of them only as many as its block quote marks and its indentation (two columns a level) can
 * carry; it can open one more level per marker. A lazy continuation line keeps every level without a marker,
 * so the measure never goes down.
 */
function measureBlock(
  block: string,
  openBefore: number,
  fenceBefore: Fence | null,
  fencesTrustedBefore: boolean,
): BlockMeasure {
  let markWork = 0;
  let paragraphMarks = 0;
  let nesting = openBefore;
  let fence = fenceBefore;
  let fencesTrusted = fencesTrustedBefore;
  let previousStartedItem = false;
  let first = true;
  for (const { line } of linesOf(block)) {
    if (fence) {
      if (closes(fence, line)) fence = null;
      continue;
    }
    if (MAY_OPEN_HTML.test(line)) fencesTrusted = false;
    const opened = fencesTrusted ? openingFence(line) : null;
    if (opened) {
      markWork += paragraphMarks * paragraphMarks;
      paragraphMarks = 0;
      previousStartedItem = false;
      first = false;
      fence = opened;
      continue;
    }
    const prefix = prefixOf(line);
    const kept = Math.min(nesting, prefix.quotes + Math.floor(prefix.blanks / 2));
    nesting = Math.max(nesting, kept + prefix.quotes + prefix.listMarkers);
    const startsItem: boolean =
      prefix.indent <= 3 &&
      prefix.firstHasContent &&
      (prefix.first === 'bullet' || prefix.first === 'one' || (prefix.first === 'ordered' && (previousStartedItem || first)));
    if (startsItem) {
      markWork += paragraphMarks * paragraphMarks;
      paragraphMarks = 0;
    }
    paragraphMarks += marksOf(line);
    previousStartedItem = startsItem;
    first = false;
  }
  markWork += paragraphMarks * paragraphMarks;
  return { length: block.length, markWork, nesting, fence, fencesTrusted };
}

/** The text cut at the first block that would take it past the renderer's limits. */
export function splitForMarkdown(text: string): MarkdownSplit {
  let length = 0;
  let markWork = 0;
  let nesting = 0;
  let fence: Fence | null = null;
  let fencesTrusted = true;
  let blockStart = -1;
  // Whether the block from blockStart up to `end` still fits; it is then counted in.
  const fits = (end: number) => {
    const block = measureBlock(normalizeMathDelimiters(text.slice(blockStart, end)), nesting, fence, fencesTrusted);
    length += block.length;
    markWork += block.markWork;
    nesting = block.nesting;
    fence = block.fence;
    fencesTrusted = block.fencesTrusted;
    return length <= MAX_MARKDOWN_LENGTH && markWork <= MAX_MARK_WORK && nesting <= MAX_NESTING;
  };
  const cutAt = (index: number): MarkdownSplit => ({ markdown: text.slice(0, index), plain: text.slice(index) });

  for (const { start, line } of linesOf(text)) {
    if (!BLANK.test(line)) {
      if (blockStart < 0) blockStart = start;
      continue;
    }
    if (blockStart >= 0 && !fits(start)) return cutAt(blockStart);
    blockStart = -1;
    // Blank lines are read in passing, but they are read.
    length += line.length;
  }
  if (blockStart >= 0 && !fits(text.length)) return cutAt(blockStart);
  return { markdown: text, plain: '' };
}
