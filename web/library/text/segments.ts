// Tidying of badly cut speech: a lone short word at the end of a piece moves to the next piece, and a short
// unfinished piece absorbs the next one. Each rule comes in two forms: over the timed segments of a transcript,
// and over the timestamp lines of its text.
import { TIMESTAMP_LINE } from './format';

/** One timed piece of a transcript's raw_transcript_with_timestamps; other fields are carried along unread. */
export interface TranscriptSegment {
  start: number;
  end: number;
  text: string;
  /** 0-based; absent or null without speaker detection. */
  speaker?: number | null | undefined;
  [field: string]: unknown;
}

export const SHORT_LIMIT = 12;
export const JOIN_LIMIT = 200;
const SHORT_WORD = 2;
const END_PUNCTUATION = ['.', '!', '?', '\u2026', '\u00BB', '"'];
const TRAILING_MARK = /[,;:]$/;

function endsFinished(text: string): boolean {
  return END_PUNCTUATION.some((mark) => text.endsWith(mark));
}

/** Empty, or shorter than the short limit without end punctuation. */
export function isShortAndUnfinished(text: string, shortLimit = SHORT_LIMIT): boolean {
  const trimmed = text.trim();
  if (trimmed === '') return true;
  return trimmed.length < shortLimit && !endsFinished(trimmed);
}

// The move of one short last word: the first text's other words and the second text with the word in front,
// or null when the first text keeps its last word.
function shiftedPair(first: string, second: string): [string, string] | null {
  const trimmed = first.trim();
  if (endsFinished(trimmed)) return null;
  const words = trimmed.split(/\s+/);
  if (words.length < 2) return null;
  const last = words[words.length - 1] as string;
  if (last.replace(TRAILING_MARK, '').length > SHORT_WORD) return null;
  return [words.slice(0, -1).join(' '), `${last} ${second.trim()}`.trim()];
}

function joined(first: string, second: string): string {
  return `${first.trim()} ${second.trim()}`.trim();
}

function textOf(segment: TranscriptSegment): string {
  return typeof segment.text === 'string' ? segment.text : String(segment.text ?? '');
}

const sameSpeaker = (a: TranscriptSegment, b: TranscriptSegment) => (a.speaker ?? null) === (b.speaker ?? null);

/** Moves a short last word to the next segment of the same speaker; pairs are taken in order on one copy. */
export function shiftTrailingShortWords<T extends TranscriptSegment[] | null | undefined>(segments: T): T {
  if (!segments || segments.length === 0) return segments;
  const copy = segments.map((segment) => ({ ...segment }));
  for (let i = 0; i + 1 < copy.length; i++) {
    const first = copy[i] as TranscriptSegment;
    const second = copy[i + 1] as TranscriptSegment;
    if (!sameSpeaker(first, second)) continue;
    const shifted = shiftedPair(textOf(first), textOf(second));
    if (!shifted) continue;
    [first.text, second.text] = shifted;
  }
  return copy as T;
}

/** Joins each segment onto a short unfinished one of the same speaker before it; a short last one joins back. */
export function mergeShortSegments<T extends TranscriptSegment[] | null | undefined>(segments: T): T {
  if (!segments || segments.length === 0) return segments;
  const result: TranscriptSegment[] = [];
  for (const segment of segments) {
    const last = result[result.length - 1];
    if (last && sameSpeaker(last, segment) && isShortAndUnfinished(textOf(last)) && textOf(last).trim().length < JOIN_LIMIT) {
      last.end = segment.end;
      last.text = joined(textOf(last), textOf(segment));
    } else {
      result.push({ ...segment });
    }
  }
  if (result.length >= 2) {
    const last = result[result.length - 1] as TranscriptSegment;
    const before = result[result.length - 2] as TranscriptSegment;
    if (sameSpeaker(before, last) && isShortAndUnfinished(textOf(last))) {
      before.end = last.end;
      before.text = joined(textOf(before), textOf(last));
      result.pop();
    }
  }
  return result as T;
}

// The text as lines and the runs of line feeds between them; a line of a timestamp keeps its prefix (the
// bracket and the whitespace after it) apart from its body.
type Piece =
  | { kind: 'separator'; text: string }
  | { kind: 'line'; text: string }
  | { kind: 'timed'; prefix: string; body: string };

function piecesOf(text: string): Piece[] {
  return text.split(/(\n+)/).map((part, i): Piece => {
    if (i % 2 === 1) return { kind: 'separator', text: part };
    const trimmed = part.trim();
    const match = TIMESTAMP_LINE.exec(trimmed);
    if (!match) return { kind: 'line', text: part };
    return { kind: 'timed', prefix: match[0], body: trimmed.slice(match[0].length) };
  });
}

function textOfPieces(pieces: Piece[]): string {
  return pieces.map((piece) => (piece.kind === 'timed' ? piece.prefix + piece.body : piece.text)).join('');
}

/** The segment rule over timestamp lines: only line feeds between two timestamp lines make them one speaker's. */
export function shiftTrailingShortWordsInLines(text: string): string {
  const pieces = piecesOf(text);
  for (let i = 0; i + 2 < pieces.length; i += 2) {
    const first = pieces[i] as Piece;
    const second = pieces[i + 2] as Piece;
    if (first.kind !== 'timed' || second.kind !== 'timed') continue;
    const shifted = shiftedPair(first.body, second.body);
    if (!shifted) continue;
    [first.body, second.body] = shifted;
  }
  return textOfPieces(pieces);
}

/** The merge rule over timestamp lines; a joined line loses its timestamp and the line feeds before it. */
export function mergeShortLines(text: string): string {
  const result: Piece[] = [];
  let open: Extract<Piece, { kind: 'timed' }> | null = null;
  let separator: Piece | null = null;
  for (const piece of piecesOf(text)) {
    if (piece.kind === 'separator') {
      separator = piece;
      continue;
    }
    if (piece.kind === 'timed' && open && isShortAndUnfinished(open.body) && open.body.trim().length < JOIN_LIMIT) {
      open.body = joined(open.body, piece.body);
      separator = null;
      continue;
    }
    if (separator) result.push(separator);
    separator = null;
    result.push(piece);
    open = piece.kind === 'timed' ? piece : null;
  }
  if (separator) result.push(separator);
  return textOfPieces(result);
}
