// A rehype plug-in, in place of KaTeX's own: the formulas of an AI text's tree rendered by `render` (in the
// formula worker), each taken into the tree as its markup when the budget and the check let it through, and
// shown as its source, as code, when not. The page's thread only waits for the markup: it never runs KaTeX.
import type { Element, ElementContent, Root } from 'hast';

import { formulaBudget } from './formula-budget';
import { isFormulaMarkup } from './formula-check';
import { classesOf, textOf } from './hast-element';

declare module 'hast' {
  interface Data {
    /** KaTeX's markup of a formula, checked, which the page shows in place of the element. */
    formulaMarkup?: string;
  }
}

/** KaTeX's markup of a formula, or null when there is none to show. */
export type RenderFormula = (source: string, displayMode: boolean) => Promise<string | null>;

export interface FormulaOptions {
  render: RenderFormula;
}

// The classes by which the math plug-in marks a formula.
const MATH_CLASSES = new Set(['language-math', 'math-inline', 'math-display']);

type Parent = Root | Element;

interface Formula {
  parent: Parent;
  /** The element that the formula's rendering replaces. */
  scope: Element;
  source: string;
  displayMode: boolean;
}

/** The formulas of the tree, in the order of the text. */
function formulasOf(tree: Root): Formula[] {
  const found: Formula[] = [];
  // Without recursion: the tree of a hostile text can be deep.
  const stack: Array<{ node: Parent; parents: Parent[] }> = [{ node: tree, parents: [] }];
  for (let entry = stack.pop(); entry !== undefined; entry = stack.pop()) {
    const { node, parents } = entry;
    const [parent, grandparent] = [parents[parents.length - 1], parents[parents.length - 2]];
    const classes = node.type === 'element' ? classesOf(node) : [];
    if (node.type === 'element' && parent && classes.some((name) => MATH_CLASSES.has(name))) {
      // As KaTeX's plug-in reads it: a formula in a block of code of its own is displayed, in place of the block.
      const block = parent.type === 'element' && parent.tagName === 'pre' && grandparent !== undefined;
      found.push(
        block
          ? { parent: grandparent, scope: parent, source: textOf(node), displayMode: true }
          : { parent, scope: node, source: textOf(node), displayMode: classes.includes('math-display') },
      );
      continue;
    }
    for (let i = node.children.length - 1; i >= 0; i--) {
      const child = node.children[i];
      if (child?.type === 'element') stack.push({ node: child, parents: [...parents.slice(-1), node] });
    }
  }
  return found;
}

const code = (source: string): Element => ({ type: 'element', tagName: 'code', properties: {}, children: [{ type: 'text', value: source }] });

/** The formula as the page shows it: its markup in an element of its own, or its source as code. */
function shown({ source, displayMode }: Formula, markup: string | null): ElementContent {
  if (markup !== null) {
    return { type: 'element', tagName: displayMode ? 'div' : 'span', properties: {}, children: [], data: { formulaMarkup: markup } };
  }
  // A displayed formula as a block of code, in place of the block it came from.
  return displayMode ? { type: 'element', tagName: 'pre', properties: {}, children: [code(source)] } : code(source);
}

/** The plug-in; an async transform, so the renderer shows its fallback until every formula has its answer. */
export function rehypeFormulas({ render }: FormulaOptions) {
  return async (tree: Root) => {
    const formulas = formulasOf(tree);
    const budget = formulaBudget();
    // All asked at once, in the order of the text, which the worker keeps.
    const made = await Promise.all(formulas.map(({ source, displayMode }) => (budget.renders(source) ? render(source, displayMode) : null)));
    formulas.forEach((formula, i) => {
      const markup = made[i] ?? null;
      const taken = markup !== null && budget.takes(markup, (sound) => isFormulaMarkup(sound, formula.source));
      const siblings = formula.parent.children;
      siblings.splice(siblings.indexOf(formula.scope), 1, shown(formula, taken ? markup : null));
    });
  };
}
