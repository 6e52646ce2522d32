// How many formulas of an AI text KaTeX renders. Each formula costs milliseconds, and its markup grows fast with
// its source (a formula of 30 KB makes megabytes of it), so a text of thousands of short formulas, or one huge
// formula, would hold the page for seconds; and the markup nests as deep as the formula's groups, which the
// renderer walks by recursion. The formulas within the budget below, in the order of the text, are rendered;
// the ones after it, any nested deeper than the limit, and any that expand past their own budget
// (formula-expansion.ts) keep their source, shown as code.
import type { Element, Root } from 'hast';

import { expandsWithinBudget } from './formula-expansion';
import { classesOf, textOf } from './hast-element';

export const MAX_FORMULAS = 100;
/** Characters of formula source, over the whole text. */
export const MAX_FORMULA_SOURCE = 3_000;
/** Groups in groups: braces, \left and \right, environments. */
export const MAX_FORMULA_NESTING = 32;

// The classes by which the math plug-in marks a formula for KaTeX's.
const MATH_CLASSES = new Set(['language-math', 'math-inline', 'math-display']);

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

/** A rehype plug-in, to run before KaTeX's: formulas past the budget lose their math classes. */
export function rehypeFormulaBudget() {
  return (tree: Root) => {
    let formulas = 0;
    let source = 0;
    // In the order of the text, without recursion: the tree of a hostile text can be deep.
    const stack: Array<{ node: Root | Element; parent: Root | Element | null }> = [{ node: tree, parent: null }];
    for (let entry = stack.pop(); entry !== undefined; entry = stack.pop()) {
      const { node, parent } = entry;
      for (let i = node.children.length - 1; i >= 0; i--) {
        const child = node.children[i];
        if (child?.type === 'element') stack.push({ node: child, parent: node });
      }
      if (node.type !== 'element') continue;
      const classes = classesOf(node);
      if (!classes.some((name) => MATH_CLASSES.has(name))) continue;
      const formula = textOf(node);
      formulas += 1;
      source += formula.length;
      // As KaTeX's plug-in reads it: a formula in a block of code of its own is displayed.
      const displayed = classes.includes('math-display') || (parent?.type === 'element' && parent.tagName === 'pre');
      if (
        formulas > MAX_FORMULAS ||
        source > MAX_FORMULA_SOURCE ||
        nestingOf(formula) > MAX_FORMULA_NESTING ||
        !expandsWithinBudget(formula, displayed)
      ) {
        node.properties['className'] = classes.filter((name) => !MATH_CLASSES.has(name));
      }
    }
  };
}
