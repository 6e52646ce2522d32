// AI texts write formulas with LaTeX's backslash delimiters; the markdown renderer's math plug-in reads dollar
// signs. Every literal dollar sign is escaped first, so that prices and shell variables never open a formula.
//
// The text is outside input of any length and shape, so every step runs in time linear in it: no pattern here
// may try a run of blanks again from each of its positions (a line of blanks, or an opening delimiter followed
// by thousands of them, would otherwise take seconds to minutes).

// The line breaks of a regular expression's multi-line mode, kept by the split as parts of their own.
const LINE_BREAKS = /(\r|\n|\u2028|\u2029)/;
// Blanks before a closing delimiter, matched only from the first blank of a run.
const BLANKS_THEN_CLOSE = /(?<![ \t])[ \t]*\\\)/g;

const isBlank = (char: string | undefined) => char === ' ' || char === '\t';

function trimBlanks(text: string, from: number, to: number): string {
  let start = from;
  let end = to;
  while (start < end && isBlank(text[start])) start += 1;
  while (end > start && isBlank(text[end - 1])) end -= 1;
  return text.slice(start, end);
}

/** A line that holds one displayed formula and nothing else but blanks around it, as a block of three lines. */
function spreadDisplayLine(line: string): string {
  let indent = 0;
  while (isBlank(line[indent])) indent += 1;
  if (!line.startsWith('\\[', indent)) return line;
  let end = line.length;
  while (end > 0 && isBlank(line[end - 1])) end -= 1;
  const close = end - 2;
  if (close < indent + 2 || !line.startsWith('\\]', close)) return line;
  const formula = trimBlanks(line, indent + 2, close);
  if (formula.includes('\\[') || formula.includes('\\]')) return line;
  const pad = line.slice(0, indent);
  return `${pad}\\[\n${pad}${formula}\n${pad}\\]`;
}

/** The text with dollar-sign formula delimiters, as the renderer and the copy buttons want it. */
export function normalizeMathDelimiters(text: string): string;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined {
  if (!text) return text;
  return (
    text
      .replace(/\$/g, '\\$')
      .split(LINE_BREAKS)
      // The odd parts are the line breaks themselves.
      .map((part, index) => (index % 2 === 0 ? spreadDisplayLine(part) : part))
      .join('')
      .replace(/\\\[|\\\]/g, '$$$$')
      .replace(/\\\([ \t]*/g, '$$')
      .replace(BLANKS_THEN_CLOSE, '$$')
  );
}
