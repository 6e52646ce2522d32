// How many formulas of an AI text are rendered, and how much of what they make the page takes. Each formula
// costs milliseconds, and its markup grows fast with its source, so a text of thousands of short formulas, or
// one huge formula, would hold the page for seconds; and the markup nests as deep as the formula's groups. The
// formulas within the budget below, in the order of the text, are rendered; the ones after it, and any nested
// deeper than the limit, keep their source, shown as code.
//
// What a formula makes is not told by its source: \oiint, one token, makes 1.4 KB of markup and a drawing, and
// a macro can copy it thousands of times. So the page takes the markup of a text's formulas, in the order of
// the text, while it stays within MAX_FORMULA_MARKUP; a formula whose markup would take the text past it keeps
// its source, and the formulas after it are still rendered while theirs fits.
export const MAX_FORMULAS = 100;
/** Characters of formula source, over the whole text. */
export const MAX_FORMULA_SOURCE = 3_000;
/** Groups in groups: braces, \left and \right, environments. */
export const MAX_FORMULA_NESTING = 32;
/**
 * Characters of formula markup, over the whole text: half again the 305,000 that the costliest ordinary text
 * within the budgets above makes (75 formulas of 40 characters each). What a formula costs the page is its
 * markup, which the page parses and lays out, so no text's formulas cost the page much more than that text's.
 */
export const MAX_FORMULA_MARKUP = 450_000;

// An escaped character (\{ is a brace to show, not a group) is read past as a whole.
const GROUP_TOKEN = /\\(?:left|right|begin|end)(?![a-zA-Z])|\\.|[{}]/g;
const OPENS = new Set(['{', '\\left', '\\begin']);
const CLOSES = new Set(['}', '\\right', '\\end']);

function nestingOf(source: string): number {
  let depth = 0;
  let deepest = 0;
  for (const [token] of source.matchAll(GROUP_TOKEN)) {
    if (OPENS.has(token)) deepest = Math.max(deepest, (depth += 1));
    else if (CLOSES.has(token)) depth = Math.max(0, depth - 1);
  }
  return deepest;
}

export interface FormulaBudget {
  /** Whether the text's next formula, of this source, is rendered. */
  renders(source: string): boolean;
  /** Whether the page takes this markup of a rendered formula: it fits what is left and is sound. It then counts. */
  takes(markup: string, sound: (markup: string) => boolean): boolean;
}

/** The budget of one text's formulas, asked in the order of the text. */
export function formulaBudget(): FormulaBudget {
  let formulas = 0;
  let source = 0;
  let markup = 0;
  return {
    renders(formula) {
      formulas += 1;
      source += formula.length;
      return formulas <= MAX_FORMULAS && source <= MAX_FORMULA_SOURCE && nestingOf(formula) <= MAX_FORMULA_NESTING;
    },
    takes(made, sound) {
      // The length first: the check reads the whole markup, which may be megabytes.
      if (markup + made.length > MAX_FORMULA_MARKUP || !sound(made)) return false;
      markup += made.length;
      return true;
    },
  };
}
