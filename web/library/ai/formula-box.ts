// How tall a rendered formula may be. KaTeX caps the sizes a formula gives above MAX_FORMULA_SIZE_EM but not the
// negative ones, and a raise far below zero makes a box as deep as it says: 100,000 ems, far taller than the
// panel, from 23 characters. A size costs at least seven characters of source (\\[9in]) and gives at most the
// cap, 25 ems at the largest text size, so a formula whose sizes stay within it is never taller than 4 ems per
// character of its source (rows of such gaps come closest); one taller than the limit below keeps its source,
// shown as code, as the formulas past the budget do. What a negative size draws beside the formula instead, the
// page clips to the formula's own box.
import type { Element, ElementContent, Root, RootContent } from 'hast';

import { childElements, classesOf, textOf } from './hast-element';

export const MAX_HEIGHT_PER_CHARACTER_EM = 5;

// KaTeX splits a formula's line into pieces where it may break, and gives each a strut as tall as the piece.
const STRUT_HEIGHT = /(?:^|;)\s*height:\s*(-?[\d.]+)em/;

/** The heights of the formula's pieces added up, which no layout of them exceeds. */
function heightOf(html: Element): number {
  let height = 0;
  for (const piece of childElements(html)) {
    if (!classesOf(piece).includes('base')) continue;
    for (const strut of childElements(piece)) {
      if (!classesOf(strut).includes('strut')) continue;
      height += Math.abs(Number(STRUT_HEIGHT.exec(String(strut.properties['style'] ?? ''))?.[1] ?? 0));
    }
  }
  return height;
}

/** The formula's height in ems and its source, as KaTeX keeps it beside the markup for assistive technology. */
function measure(formula: Element): { height: number; source: string | null } {
  let height = 0;
  let source: string | null = null;
  const stack: Element[] = [formula];
  for (let element = stack.pop(); element !== undefined; element = stack.pop()) {
    if (classesOf(element).includes('katex-html')) {
      height += heightOf(element);
      continue;
    }
    if (element.tagName === 'annotation' && element.properties['encoding'] === 'application/x-tex') {
      source = textOf(element);
      continue;
    }
    stack.push(...childElements(element));
  }
  return { height, source };
}

const code = (source: string): Element => ({
  type: 'element',
  tagName: 'code',
  properties: {},
  children: [{ type: 'text', value: source }],
});

/** A rehype plug-in, to run after KaTeX's: formulas taller than their source allows are shown as their source. */
export function rehypeFormulaBox() {
  return (tree: Root) => {
    const stack: Array<Root | Element> = [tree];
    for (let node = stack.pop(); node !== undefined; node = stack.pop()) {
      const children: Array<RootContent | ElementContent> = node.children;
      for (let i = 0; i < children.length; i++) {
        const child = children[i];
        if (child?.type !== 'element') continue;
        const classes = classesOf(child);
        const displayed = classes.includes('katex-display');
        if (!displayed && !classes.includes('katex')) {
          stack.push(child);
          continue;
        }
        const { height, source } = measure(child);
        if (source === null || height <= MAX_HEIGHT_PER_CHARACTER_EM * source.length) continue;
        // A displayed formula in place of the block of code it came from, as the budget leaves one.
        children[i] = displayed ? { type: 'element', tagName: 'pre', properties: {}, children: [code(source)] } : code(source);
      }
    }
  };
}
