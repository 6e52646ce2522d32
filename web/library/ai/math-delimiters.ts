// AI texts write formulas with LaTeX's backslash delimiters; the markdown renderer's math plug-in reads dollar
// signs. Every literal dollar sign is escaped first, so that prices and shell variables never open a formula.
//
// A backslash and the character after it are read as one unit, as LaTeX reads them: a pair of backslashes is a
// row break (\\[4pt] is a break with a gap, not a displayed formula), and an escaped dollar sign (\$) is one
// already, left as it is. The math plug-in ends an inline formula at the first single dollar sign inside it,
// escaped or not, so an inline formula that holds one is delimited by two.
//
// The text is outside input of any length and shape, so every step runs in time linear in it: no pattern here
// may try a run of blanks again from each of its positions (a line of blanks, or an opening delimiter followed
// by thousands of them, would otherwise take seconds to minutes).

// The line breaks of a regular expression's multi-line mode, kept by the split as parts of their own.
const LINE_BREAKS = /(\r|\n|\u2028|\u2029)/;

const isBlank = (char: string | undefined) => char === ' ' || char === '\t';

/** The length of the unit at `at`: two for a backslash and the character after it, else one. */
const unitAt = (text: string, at: number) => (text[at] === '\\' && at + 1 < text.length ? 2 : 1);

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
  // The formula runs to the first display delimiter after the opening one, which must be the line's last unit.
  let close = indent + 2;
  while (close < end && !(line[close] === '\\' && (line[close + 1] === '[' || line[close + 1] === ']'))) {
    close += unitAt(line, close);
  }
  if (close !== end - 2 || line[close + 1] !== ']') return line;
  const pad = line.slice(0, indent);
  return `${pad}\\[\n${pad}${trimBlanks(line, indent + 2, close)}\n${pad}\\]`;
}

/** Delimiters and dollar signs rewritten, unit by unit. */
function rewriteUnits(text: string): string {
  const out: string[] = [];
  // The inline formula open since its opening delimiter's place in `out`, and whether a dollar sign is in it.
  let open: { at: number; dollar: boolean } | null = null;
  for (let i = 0; i < text.length; ) {
    const char = text[i] as string;
    const next = text[i + 1];
    if (char === '$') {
      out.push('\\$');
      if (open) open.dollar = true;
      i += 1;
    } else if (char !== '\\' || next === undefined) {
      out.push(char);
      i += 1;
    } else if (next === '[' || next === ']') {
      out.push('$$');
      open = null;
      i += 2;
    } else if (next === '(') {
      open = { at: out.length, dollar: false };
      out.push('$');
      for (i += 2; isBlank(text[i]); i += 1);
    } else if (next === ')') {
      while (isBlank(out[out.length - 1])) out.pop();
      const delimiter = open?.dollar ? '$$' : '$';
      if (open) out[open.at] = delimiter;
      out.push(delimiter);
      open = null;
      i += 2;
    } else {
      out.push(char + next);
      if (next === '$' && open) open.dollar = true;
      i += 2;
    }
  }
  return out.join('');
}

/** The text with dollar-sign formula delimiters, as the renderer and the copy buttons want it. */
export function normalizeMathDelimiters(text: string): string;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined;
export function normalizeMathDelimiters(text: string | null | undefined): string | null | undefined {
  if (!text) return text;
  const spread = text
    .split(LINE_BREAKS)
    // The odd parts are the line breaks themselves.
    .map((part, index) => (index % 2 === 0 ? spreadDisplayLine(part) : part))
    .join('');
  return rewriteUnits(spread);
}
