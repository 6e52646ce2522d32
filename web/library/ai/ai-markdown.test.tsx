import { render } from '@testing-library/react';
import katex from 'katex';
import type { ComponentProps } from 'react';
import Markdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkMath from 'remark-math';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { HOSTILE_ANSWERS, HOSTILE_FORMULAS, ordinaryAnswer, RENDERED_HOSTILE_FORMULAS } from '../../test/ai-answers';
import { AIMarkdown } from './ai-markdown';
import { MAX_FORMULA_NESTING, MAX_FORMULA_SOURCE, MAX_FORMULAS } from './formula-budget';
import { KATEX_OPTIONS, MAX_FORMULA_SIZE_EM } from './formula-options';
import { normalizeMathDelimiters } from './math-delimiters';

// The renderer is the real one unless a test asks it to throw; its runs are counted.
const failing = vi.hoisted(() => ({ on: false, parses: 0 }));
vi.mock('react-markdown', async (importOriginal) => {
  const real = await importOriginal<typeof import('react-markdown')>();
  return {
    ...real,
    default: (props: ComponentProps<typeof real.default>) => {
      failing.parses += 1;
      if (failing.on) throw new Error('renderer broke');
      return real.default(props);
    },
  };
});

afterEach(() => {
  failing.on = false;
  failing.parses = 0;
});

const show = (text: string) => render(<AIMarkdown text={text} className="extra" />).container;

describe('AIMarkdown', () => {
  it('renders nothing for an empty text', () => {
    expect(show('').innerHTML).toBe('');
  });

  it.each([
    ['a script element', 'before <script>window.hacked = 1</script> after', 'script', '<script>'],
    ['an image with an error handler', 'look <img src="x" onerror="window.hacked = 1"> here', 'img', 'onerror'],
    ['an iframe', '<iframe src="https://example.com"></iframe>', 'iframe', '<iframe'],
  ])('shows raw HTML as text: %s', (_name, text, tag, visible) => {
    const container = show(text);
    expect(container.querySelector(tag)).toBeNull();
    expect(container.querySelector('[onerror]')).toBeNull();
    expect(container.textContent).toContain(visible);
    expect((window as { hacked?: number }).hacked).toBeUndefined();
  });

  it.each([
    ['a javascript: link', '[click me](javascript:alert(1))'],
    ['a javascript: link in another case', '[click me](JavaScript:alert(1))'],
    ['a data: link', '[click me](data:text/html,<b>x</b>)'],
    ['a link inside a formula', '\\(\\href{javascript:alert(1)}{click me}\\)'],
    ['a URL command inside a displayed formula', '\\[\\url{javascript:alert(1)}\\]'],
  ])('opens no script address: %s', (_name, text) => {
    const container = show(text);
    for (const anchor of container.querySelectorAll('a')) {
      expect(anchor.getAttribute('href') ?? '').not.toMatch(/^\s*(javascript|data):/i);
    }
    expect(container.innerHTML).not.toMatch(/href="\s*(javascript|data):/i);
  });

  it('gives links a new target without an opener', () => {
    const anchor = show('See [the page](https://example.com/a?b=1&c=2#top).').querySelector('a');
    expect(anchor?.getAttribute('href')).toBe('https://example.com/a?b=1&c=2#top');
    expect(anchor?.getAttribute('target')).toBe('_blank');
    expect(anchor?.getAttribute('rel')).toBe('noopener noreferrer');
    expect(anchor?.textContent).toBe('the page');
  });

  it.each([
    ['two prices stay text', 'From $5 to $10 a month.', 'From $5 to $10 a month.', 0],
    ['a formula in dollar signs shows as its source', 'Here $x^2$ stays.', 'Here $x^2$ stays.', 0],
  ])('%s', (_name, text, shown, formulas) => {
    const container = show(text);
    expect(container.textContent).toBe(shown);
    expect(container.querySelectorAll('.katex')).toHaveLength(formulas);
  });

  it('renders an inline formula within its line and a displayed one as a block', () => {
    const container = show('Energy \\( E = mc^2 \\) is famous.\n\n  \\[ \\frac{a}{b} \\]\n\nTwo: \\[x\\] and \\[y\\]');
    const paragraphs = container.querySelectorAll('p');
    expect(paragraphs[0]?.querySelector('.katex')).not.toBeNull();
    expect(container.querySelectorAll('.katex-display')).toHaveLength(1);
    // Displays that share their line with text render inside it.
    expect(paragraphs[paragraphs.length - 1]?.querySelectorAll('.katex')).toHaveLength(2);
  });

  it('renders a formula KaTeX cannot read without failing the text', () => {
    const container = show('Broken \\( \\frac{ \\) but the rest stays.');
    expect(container.textContent).toContain('but the rest stays.');
    expect(container.querySelector('.prose')).not.toBeNull();
  });

  it('shows the raw text once the renderer fails, and logs it once', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    failing.on = true;
    const { container, rerender } = render(<AIMarkdown text={'**bold**\nnext line'} className="extra" />);
    const fallback = container.firstElementChild as HTMLElement;
    expect(fallback.className).toBe('whitespace-pre-wrap extra');
    expect(fallback.textContent).toBe('**bold**\nnext line');
    const tagged = () => log.mock.calls.filter((call) => call[0] === '[ai-markdown] render failed, falling back to raw text');
    expect(tagged()).toHaveLength(1);

    // A failed instance stays on its fallback, even for a text that would render.
    failing.on = false;
    rerender(<AIMarkdown text="fine now" className="extra" />);
    expect(container.textContent).toBe('fine now');
    expect(container.querySelector('.prose')).toBeNull();
    expect(tagged()).toHaveLength(1);
  });

  it.each(Object.entries(HOSTILE_ANSWERS))('shows %s whole, as plain text', (_name, text) => {
    const container = show(text);
    const rest = container.querySelector('[data-markdown="plain-rest"]');
    expect(rest?.textContent).toBe(text);
    expect(container.textContent).toBe(text);
    expect(container.querySelector('li, em, strong, a')).toBeNull();
  });

  it('formats the beginning of a text and shows the rest, from the block past the limits, as plain text', () => {
    const rest = `${HOSTILE_ANSWERS['deep list']}\n\n<img src="x" onerror="window.hacked = 1"> **after**`;
    const container = show(`The **first** part.\n\n${rest}`);
    expect(container.querySelector('p strong')?.textContent).toBe('first');
    const plain = container.querySelector('.prose > [data-markdown="plain-rest"]');
    expect(plain?.className).toBe('whitespace-pre-wrap');
    expect(plain?.textContent).toBe(rest);
    expect(container.querySelector('img, li')).toBeNull();
  });

  it('parses a text once, however often it is shown again', () => {
    const text = 'An **answer** with \\( x^2 \\).';
    const { container, rerender } = render(<AIMarkdown text={text} className="extra" />);
    rerender(<AIMarkdown text={text} className="extra" />);
    rerender(<AIMarkdown text={text} className="other" />);
    expect(failing.parses).toBe(1);
    expect(container.querySelector('.prose')?.className).toContain('other');
    expect(container.querySelector('.katex')).not.toBeNull();

    rerender(<AIMarkdown text="A **new** answer." className="other" />);
    expect(failing.parses).toBe(2);
    expect(container.textContent).toBe('A new answer.');
  });

  const deep = `${'\\sqrt{'.repeat(MAX_FORMULA_NESTING + 1)}x${'}'.repeat(MAX_FORMULA_NESTING + 1)}`;
  it.each([
    ['many formulas', Array.from({ length: MAX_FORMULAS + 20 }, (_, i) => `\\(x_{${i}}\\)`).join(' '), MAX_FORMULAS, `x_{${MAX_FORMULAS + 19}}`],
    ['a formula longer than the budget', `Short \\(a\\), then \\(${'x+'.repeat(MAX_FORMULA_SOURCE)}y\\) and \\(b\\).`, 1, 'b'],
    ['a formula nested too deep', `Shallow \\(\\sqrt{\\frac{1}{2}}\\), deep \\(${deep}\\), shallow \\(c\\).`, 2, deep],
  ])('renders formulas within the budget and shows the source of the rest: %s', (_name, text, rendered, lastSource) => {
    const container = show(text);
    expect(container.querySelectorAll('.katex')).toHaveLength(rendered);
    const sources = [...container.querySelectorAll('code')];
    expect(sources.length).toBeGreaterThan(0);
    for (const code of sources) expect(code.className).toBe('');
    expect(sources[sources.length - 1]?.textContent).toBe(lastSource);
  });

  // Formulas of every kind an answer without macros of its own has: KaTeX's own macros, symbols that expand,
  // colours, sizes within the cap, environments.
  const ORDINARY_FORMULAS = [
    ordinaryAnswer(3),
    'Energy \\( E = mc^2 \\) and \\( a \\iff b \\ne c ≠ d \\dots \\), \\( \\color{red}{x} \\rule{1em}{2em} \\kern-1em y \\hspace{3em} z \\).',
    '\\[\n\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix} \\begin{aligned} a &= b \\\\ c &= d \\end{aligned} \\raisebox{-1em}{r} \\tag{1}\n\\]',
    '\\( \\rule[-2em]{1em}{1em} \\mathrlap{\\text{over}} \\int_0^\\infty e^{-x^2}\\,dx \\)',
  ].join('\n\n');
  // Each formula's markup, its styles written the one way the page reads them.
  const formulasOf = (container: Element) =>
    [...container.querySelectorAll('.katex-display, :not(.katex-display) > .katex')].map((formula) => {
      const copy = formula.cloneNode(true) as HTMLElement;
      for (const styled of copy.querySelectorAll<HTMLElement>('[style]')) styled.setAttribute('style', styled.style.cssText);
      return copy.outerHTML;
    });

  it('renders formulas without macros of their own exactly as KaTeX does', () => {
    const plain = render(
      <Markdown remarkPlugins={[remarkMath]} rehypePlugins={[[rehypeKatex, { throwOnError: false, strict: false, trust: false }]]}>
        {normalizeMathDelimiters(ORDINARY_FORMULAS)}
      </Markdown>,
    ).container;
    const formulas = formulasOf(plain);
    expect(formulas.length).toBeGreaterThan(5);
    expect(formulasOf(show(ORDINARY_FORMULAS))).toEqual(formulas);
  });

  // Rewritten to dollar signs as the rewrite once did, these broke: the row gap into an error, the escaped
  // dollar signs into the end of the formula, with the prose after it set as math.
  it.each([
    ['a row gap', '\\[\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}\\]', '\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}', true],
    ['escaped dollar signs', 'So \\( \\$5 + \\$3 = \\$8 \\) in all.', '\\$5 + \\$3 = \\$8', false],
  ])('renders a formula with %s as KaTeX renders it alone', (_name, text, formula, displayMode) => {
    const alone = document.createElement('div');
    alone.innerHTML = katex.renderToString(formula, { ...KATEX_OPTIONS, displayMode });
    expect(alone.querySelector('.katex-error')).toBeNull();
    expect(formulasOf(show(text))).toEqual(formulasOf(alone));
  });

  it('renders a formula that defines macros within its budget', () => {
    const container = show('\\( \\newcommand{\\abs}[1]{\\left|#1\\right|} \\def\\R{\\mathbb{R}} \\abs{a+b} \\le \\abs{a} + \\abs{b}, a \\in \\R \\)');
    expect(container.querySelector('code')).toBeNull();
    expect(container.querySelector('.katex-html')?.textContent).toContain('∣a+b∣');
  });

  it.each(Object.entries(HOSTILE_FORMULAS))('renders the rest of an answer around %s', (name, formula) => {
    const container = show(`Before \\(x^2\\), then \\(${formula}\\), and after \\(y\\).`);
    const sources = [...container.querySelectorAll('code')].map((code) => code.textContent);
    if (RENDERED_HOSTILE_FORMULAS.has(name)) {
      expect(sources).toEqual([]);
      expect(container.querySelectorAll('.katex')).toHaveLength(3);
    } else {
      expect(sources).toEqual([formula]);
      expect(container.querySelectorAll('.katex')).toHaveLength(2);
    }
    expect(container.textContent).toMatch(/^Before .*, then .*, and after .*\.$/s);
  });

  it('caps the sizes a formula gives', () => {
    const rule = show(`\\(${HOSTILE_FORMULAS['a rule of 100,000 ems']}\\)`).querySelector<HTMLElement>('.katex .rule');
    expect(rule?.style.borderRightWidth).toBe(`${MAX_FORMULA_SIZE_EM}em`);
    expect(rule?.style.borderTopWidth).toBe(`${MAX_FORMULA_SIZE_EM}em`);
  });

  it('shows a displayed formula too tall for its source as its source, in a block', () => {
    const formula = HOSTILE_FORMULAS['a raise of -100,000 ems'];
    const container = show(`Rows:\n\n\\[\n${formula}\n\\]\n\nand \\[x\\] after.`);
    expect(container.querySelector('pre > code')?.textContent).toBe(formula);
    expect(container.querySelectorAll('.katex')).toHaveLength(1);
  });
});
