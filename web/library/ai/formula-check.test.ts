import katex from 'katex';
import { describe, expect, it } from 'vitest';

import { HOSTILE_FORMULAS } from '../../test/ai-answers';
import { isFormulaMarkup } from './formula-check';
import { KATEX_OPTIONS } from './formula-options';

const markupOf = (source: string, displayMode = false) => katex.renderToString(source, { ...KATEX_OPTIONS, displayMode });

// What answers write, and every kind of element and attribute KaTeX writes: drawings of stretchy symbols,
// lines, colours, spacing, tables, tags, the MathML of each, and the errors it shows for what it cannot read or
// does not trust.
const FORMULAS = [
  'E = mc^2',
  '\\frac{a}{b} + \\sqrt[3]{x} - \\binom{n}{k} \\cdot \\dfrac12',
  '\\sum_{k=1}^{n} k^2 \\int_0^\\infty e^{-x^2}\\,dx \\oint \\oiint \\iiint ∯ \\lim_{x \\to 0}',
  '\\left( \\frac{a}{b} \\right) \\Bigg[ x \\Bigg] \\left\\{ y \\right. \\langle z \\rangle \\lvert w \\rvert',
  '\\overbrace{a+b}^{n} \\underbrace{c+d}_{m} \\widehat{xyz} \\overrightarrow{AB} \\xrightarrow[b]{a} \\overleftarrow{v} \\vec{u} \\bar{x}',
  '\\cancel{x} \\bcancel{y} \\xcancel{z} \\sout{s} \\boxed{b} \\fbox{f} \\colorbox{red}{c} \\fcolorbox{red}{blue}{d}',
  '\\color{#ff0000}{r} \\textcolor{blue}{b} \\mathbb{R} \\mathcal{C} \\mathfrak{g} \\mathrm{d} \\text{words} \\operatorname{op}',
  '\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} \\begin{array}{c|c} 1 & 2 \\\\ \\hline 3 & 4 \\end{array}',
  '\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}',
  '\\rule{1em}{2em} \\kern-1em \\hspace{3em} \\phantom{p} \\hphantom{h} \\smash{s} \\mathllap{l} \\raisebox{1em}{r} \\not= \\stackrel{!}{=}',
  '\\frac{1}{\\quad} \\; \\! \\, \\: \\enspace a\\\\b \\newline c \\verb|x<y| \\char"41 \\$5 \\& \\%',
  '\\href{https://example.com}{link} \\url{https://example.com} \\includegraphics{x.png} \\htmlClass{c}{x} \\htmlData{a=b}{y}',
  '\\frac{ \\undefinedcommand',
];

describe('isFormulaMarkup', () => {
  it.each(FORMULAS.flatMap((formula) => [[formula, false], [formula, true]] as const))('takes KaTeX markup of %s (displayed: %s)', (formula, displayMode) => {
    expect(isFormulaMarkup(markupOf(formula, displayMode), formula)).toBe(true);
  });

  it.each(['\\begin{aligned} a &= b \\\\ c &= d \\end{aligned} \\tag{1}', '\\begin{align} x \\\\ y \\end{align}'])('takes KaTeX markup of a numbered display: %s', (formula) => {
    expect(isFormulaMarkup(markupOf(formula, true), formula)).toBe(true);
  });

  const good = markupOf('\\frac{a}{b}');
  it.each([
    ['an image with a handler', good.replace('<span class="mord">', '<img src="x" onerror="alert(1)"><span class="mord">')],
    ['an event handler on KaTeX element', good.replace('<span class="mord">', '<span class="mord" onclick="alert(1)">')],
    ['a link', good.replace('<span class="mord">', '<a href="javascript:alert(1)"><span class="mord">').replace('</span></span></span>', '</span></a></span></span>')],
    ['a script', `${good}<script>alert(1)</script>`],
    ['a style element', `<style>*{display:none}</style>${good}`],
    ['a style that fetches', good.replace('style="', 'style="background:url(https://example.com/t);')],
    ['a style with an escape', good.replace('style="', 'style="background:u\\72l(x);')],
    ['an id, which KaTeX writes only with trust', good.replace('<span class="mord">', '<span class="mord" id="root">')],
    ['an attribute without quotes', good.replace('aria-hidden="true"', 'aria-hidden=true')],
    ['a tag left open', good.slice(0, good.lastIndexOf('</span>'))],
    ['tags closed out of order', good.replace('</math></span>', '</span></math>')],
    ['a span that closes itself', good.replace('<span class="mord">', '<span class="mord"/>')],
    ['markup in the text', good.replace('</annotation>', '<b>bold</b></annotation>')],
    ['a comment', `<!-- x -->${good}`],
  ])('refuses %s', (_name, markup) => {
    expect(isFormulaMarkup(markup, '\\frac{a}{b}')).toBe(false);
  });

  it('refuses a formula taller than its source allows', () => {
    const formula = HOSTILE_FORMULAS['a raise of -100,000 ems'];
    expect(isFormulaMarkup(markupOf(formula, true), formula)).toBe(false);
  });
});
