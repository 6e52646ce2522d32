// How far a formula may expand. KaTeX's own limit counts macro expansions, not what they make: a macro whose body
// names another macro ten times, used ninety times, is 900 expansions, within that limit, and with a body of
// 1,500 characters it makes more than a million symbols from 1,733 characters of source, which held the page for
// minutes and took gigabytes. Without macros of its own a formula cannot do that: the macros KaTeX brings use
// each argument once and make a few tokens each, so what they make stays within KaTeX's limit.
//
// So a formula that defines macros, or reads the values that KaTeX's own commands keep as macros (a colour
// name, a tag: the names with an @), is first rendered here under a budget of the tokens that KaTeX expands.
// KaTeX looks every token it expands up in the macros it is given, so macros that count their look-ups count
// those tokens, whatever defined them and however. A formula past the budget keeps its source; one within it is
// rendered again by the renderer, at no more than twice its own cost.
import katex from 'katex';

import { KATEX_OPTIONS } from './formula-options';

/**
 * Tokens KaTeX may expand per character of the formula's source, and the allowance of any formula. Formulas
 * with macros of their own, as answers write them, expand less than one token a character; one that expands two
 * into symbols as costly as any costs some four times an ordinary formula of the same length at most.
 */
export const EXPANSION_PER_CHARACTER = 2;
export const EXPANSION_ALLOWANCE = 100;

// A control word of KaTeX's that defines a macro, or one with an @: such names are KaTeX's internal ones.
const MACRO_WORDS = /\\(?:[gex]?def|let|futurelet|newcommand|renewcommand|providecommand)(?![a-zA-Z@])|\\[a-zA-Z]*@/;

class PastBudget extends Error {}

/** Macros, none defined yet, whose look-ups past the budget stop the render. */
function countingMacros(budget: number): Record<string, string> {
  let lookUps = 0;
  const count = () => {
    lookUps += 1;
    if (lookUps > budget) throw new PastBudget('the formula expands past its budget');
  };
  return new Proxy<Record<string, string>>(
    {},
    {
      getOwnPropertyDescriptor(target, name) {
        count();
        return Reflect.getOwnPropertyDescriptor(target, name);
      },
      has(target, name) {
        count();
        return Reflect.has(target, name);
      },
    },
  );
}

/** Whether the formula's rendering stays within the expansion budget for its length. */
export function expandsWithinBudget(source: string, displayMode: boolean): boolean {
  if (!MACRO_WORDS.test(source)) return true;
  const macros = countingMacros(EXPANSION_PER_CHARACTER * source.length + EXPANSION_ALLOWANCE);
  try {
    // The expansion is the same whatever the output; MathML alone is the cheapest to build.
    katex.renderToString(source, { ...KATEX_OPTIONS, displayMode, macros, output: 'mathml' });
  } catch (error) {
    if (error instanceof PastBudget) return false;
    // Anything else, the renderer meets again and handles as it does for any formula.
  }
  return true;
}
