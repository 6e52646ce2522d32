// What a formula's markup from the worker must be before the page takes it as markup: KaTeX's own, as a render
// without trust writes it. It is read here tag by tag, as the page's parser reads it, and taken only when every
// tag is one of the elements KaTeX draws with, every attribute one of theirs (none that loads, links or runs
// anything, which KaTeX writes only with trust), every tag closed in order, and the text between tags free of
// markup. Anything else, whatever wrote it, is refused, and the formula shows as its source.
//
// It is also refused when it is taller than its source allows. KaTeX caps the sizes a formula gives above
// MAX_FORMULA_SIZE_EM but not the negative ones, and a raise far below zero makes a box as deep as it says:
// 100,000 ems, far taller than the panel, from 23 characters. A size costs at least seven characters of source
// (\\[9in]) and gives at most the cap, 25 ems at the largest text size, so a formula whose sizes stay within it
// is never taller than 4 ems per character of its source (rows of such gaps come closest). What a negative size
// draws beside the formula instead, the page clips to the formula's own box.

export const MAX_HEIGHT_PER_CHARACTER_EM = 5;

// KaTeX's elements: its boxes, the drawings of its stretchy symbols, and the MathML it writes for assistive
// technology. Links and images (\href, \includegraphics) need trust, and are not among them.
const ELEMENTS = new Set([
  'span', 'svg', 'path', 'line',
  'math', 'semantics', 'annotation', 'mrow', 'mi', 'mn', 'mo', 'ms', 'mtext', 'mspace', 'msup', 'msub', 'msubsup',
  'mfrac', 'msqrt', 'mroot', 'mover', 'munder', 'munderover', 'mtable', 'mtr', 'mtd', 'mlabeledtr', 'menclose',
  'mstyle', 'mpadded', 'mphantom',
]);
// The ones KaTeX closes in their own tag; the page's parser reads them so inside a drawing or MathML.
const SELF_CLOSING = new Set(['path', 'line', 'mspace']);
const ATTRIBUTES = new Set([
  'class', 'style', 'aria-hidden', 'title',
  'xmlns', 'width', 'height', 'viewBox', 'preserveAspectRatio', 'd', 'x1', 'y1', 'x2', 'y2', 'stroke-width',
  'display', 'encoding', 'accent', 'accentunder', 'columnalign', 'columnlines', 'columnspacing', 'depth',
  'displaystyle', 'fence', 'largeop', 'linebreak', 'linethickness', 'lspace', 'mathbackground', 'mathcolor',
  'mathsize', 'mathvariant', 'maxsize', 'minsize', 'notation', 'rowlines', 'rowspacing', 'rspace', 'scriptlevel',
  'separator', 'stretchy', 'valign', 'voffset',
]);
// KaTeX's styles are lengths and colours; a style that could fetch (url()) or hide one (escapes) is not its.
const UNSAFE_STYLE = /url\s*\(|\\|expression|@/i;

// A tag as KaTeX writes one: its name, then attributes with their values quoted and escaped (and now and then
// a blank before the equals sign).
const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)((?:\s+[a-zA-Z][a-zA-Z0-9:-]*\s*=\s*"[^"<>]*")*)\s*(\/?)>/y;
const ATTRIBUTE = /\s+([a-zA-Z][a-zA-Z0-9:-]*)\s*=\s*"([^"<>]*)"/g;
// KaTeX splits a formula's line into pieces where it may break, and gives each a strut as tall as the piece.
const STRUT_HEIGHT = /(?:^|;)\s*height:\s*(-?[\d.]+)em/;

interface Open {
  name: string;
  classes: string[];
}

/** Whether the markup is KaTeX's markup of a formula of this source, no taller than the source allows. */
export function isFormulaMarkup(markup: string, source: string): boolean {
  const open: Open[] = [];
  // The heights of the formula's pieces added up, which no layout of them exceeds.
  let height = 0;
  for (let at = markup.indexOf('<'); at >= 0; at = markup.indexOf('<', TAG.lastIndex)) {
    TAG.lastIndex = at;
    const tag = TAG.exec(markup);
    if (!tag) return false;
    const [, closing, name = '', attributes = '', selfClosing] = tag;
    if (!ELEMENTS.has(name)) return false;
    if (closing) {
      if (attributes || selfClosing || open.pop()?.name !== name) return false;
      continue;
    }
    if (selfClosing && !SELF_CLOSING.has(name)) return false;
    let classes: string[] = [];
    let style = '';
    for (const [, attribute = '', value = ''] of attributes.matchAll(ATTRIBUTE)) {
      if (!ATTRIBUTES.has(attribute)) return false;
      if (attribute === 'class') classes = value.split(/\s+/);
      if (attribute === 'style') style = value;
    }
    if (UNSAFE_STYLE.test(style)) return false;
    const [parent, grandparent] = [open[open.length - 1], open[open.length - 2]];
    if (classes.includes('strut') && parent?.classes.includes('base') && grandparent?.classes.includes('katex-html')) {
      height += Math.abs(Number(STRUT_HEIGHT.exec(style)?.[1] ?? 0));
    }
    if (!selfClosing) open.push({ name, classes });
  }
  return open.length === 0 && height <= MAX_HEIGHT_PER_CHARACTER_EM * source.length;
}
