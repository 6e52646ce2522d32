import { render, waitFor } from '@testing-library/react';
import katex from 'katex';
import Markdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkMath from 'remark-math';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { HOSTILE_ANSWERS, HOSTILE_FORMULAS, ordinaryAnswer, RENDERED_HOSTILE_FORMULAS } from '../../test/ai-answers';
import { COSTLY_FORMULA_ANSWERS, formulaSources, ordinaryFormulasAtBudget } from '../../test/formula-answers.mjs';
import { AIMarkdown } from './ai-markdown';
import { MAX_FORMULA_MARKUP, MAX_FORMULA_NESTING, MAX_FORMULA_SOURCE, MAX_FORMULAS } from './formula-budget';
import { KATEX_OPTIONS, MAX_FORMULA_SIZE_EM } from './formula-options';
import { normalizeMathDelimiters } from './math-delimiters';

vi.mock('./formula-worker-start', async () => ({ startFormulaWorker: (await import('../../test/node-formula-worker.mjs')).nodeFormulaWorker }));

// The renderer is the real one unless a test asks it to throw; its parses are counted.
const failing = vi.hoisted(() => ({ on: false, parses: 0 }));
vi.mock('react-markdown', async (importOriginal) =>
  (await import('../../test/counting-markdown')).countingMarkdown(
    await importOriginal(),
    () => (failing.parses += 1),
    () => {
      if (failing.on) throw new Error('renderer broke');
    },
  ),
);

afterEach(() => {
  failing.on = false;
  failing.parses = 0;
});

/** The text rendered, once its formulas have their answers: KaTeX takes a second or two over a costly one. */
async function show(text: string): Promise<HTMLElement> {
  const { container } = render(<AIMarkdown text={text} className="extra" />);
  await waitFor(() => expect(container.querySelector('[data-markdown="pending"]')).toBeNull(), { timeout: 20_000 });
  return container;
}

describe('AIMarkdown', () => {
  it('renders nothing for an empty text', async () => {
    expect((await show('')).innerHTML).toBe('');
  });

  it.each([
    ['a script element', 'before <script>window.hacked = 1</script> after', 'script', '<script>'],
    ['an image with an error handler', 'look <img src="x" onerror="window.hacked = 1"> here', 'img', 'onerror'],
    ['an iframe', '<iframe src="https://example.com"></iframe>', 'iframe', '<iframe'],
  ])('shows raw HTML as text: %s', async (_name, text, tag, visible) => {
    const container = await show(text);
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
  ])('opens no script address: %s', async (_name, text) => {
    const container = await show(text);
    for (const anchor of container.querySelectorAll('a')) {
      expect(anchor.getAttribute('href') ?? '').not.toMatch(/^\s*(javascript|data):/i);
    }
    expect(container.innerHTML).not.toMatch(/href="\s*(javascript|data):/i);
  });

  it('gives links a new target without an opener', async () => {
    const anchor = (await show('See [the page](https://example.com/a?b=1&c=2#top).')).querySelector('a');
    expect(anchor?.getAttribute('href')).toBe('https://example.com/a?b=1&c=2#top');
    expect(anchor?.getAttribute('target')).toBe('_blank');
    expect(anchor?.getAttribute('rel')).toBe('noopener noreferrer');
    expect(anchor?.textContent).toBe('the page');
  });

  it.each([
    ['two prices stay text', 'From $5 to $10 a month.', 'From $5 to $10 a month.', 0],
    ['a formula in dollar signs shows as its source', 'Here $x^2$ stays.', 'Here $x^2$ stays.', 0],
  ])('%s', async (_name, text, shown, formulas) => {
    const container = await show(text);
    expect(container.textContent).toBe(shown);
    expect(container.querySelectorAll('.katex')).toHaveLength(formulas);
  });

  it('renders an inline formula within its line and a displayed one as a block', async () => {
    const container = await show('Energy \\( E = mc^2 \\) is famous.\n\n  \\[ \\frac{a}{b} \\]\n\nTwo: \\[x\\] and \\[y\\]');
    const paragraphs = container.querySelectorAll('p');
    expect(paragraphs[0]?.querySelector('.katex')).not.toBeNull();
    expect(container.querySelectorAll('.katex-display')).toHaveLength(1);
    // Displays that share their line with text render inside it.
    expect(paragraphs[paragraphs.length - 1]?.querySelectorAll('.katex')).toHaveLength(2);
  });

  it('renders a formula KaTeX cannot read without failing the text', async () => {
    const container = await show('Broken \\( \\frac{ \\) but the rest stays.');
    expect(container.textContent).toContain('but the rest stays.');
    expect(container.querySelector('.prose')).not.toBeNull();
  });

  it('shows the raw text once the renderer fails, and logs it once', async () => {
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

  it.each(Object.entries(HOSTILE_ANSWERS))('shows %s whole, as plain text', async (_name, text) => {
    const container = await show(text);
    const rest = container.querySelector('[data-markdown="plain-rest"]');
    expect(rest?.textContent).toBe(text);
    expect(container.textContent).toBe(text);
    expect(container.querySelector('li, em, strong, a')).toBeNull();
  });

  it('formats the beginning of a text and shows the rest, from the block past the limits, as plain text', async () => {
    const rest = `${HOSTILE_ANSWERS['deep list']}\n\n<img src="x" onerror="window.hacked = 1"> **after**`;
    const container = await show(`The **first** part.\n\n${rest}`);
    expect(container.querySelector('p strong')?.textContent).toBe('first');
    const plain = container.querySelector('.prose > [data-markdown="plain-rest"]');
    expect(plain?.className).toBe('whitespace-pre-wrap');
    expect(plain?.textContent).toBe(rest);
    expect(container.querySelector('img, li')).toBeNull();
  });

  it('parses a text once, however often it is shown again', async () => {
    const text = 'An **answer** with \\( x^2 \\).';
    const { container, rerender } = render(<AIMarkdown text={text} className="extra" />);
    rerender(<AIMarkdown text={text} className="extra" />);
    rerender(<AIMarkdown text={text} className="other" />);
    await waitFor(() => expect(container.querySelector('.katex')).not.toBeNull());
    expect(failing.parses).toBe(1);
    expect(container.querySelector('.prose')?.className).toContain('other');

    rerender(<AIMarkdown text="A **new** answer." className="other" />);
    await waitFor(() => expect(container.textContent).toBe('A new answer.'));
    expect(failing.parses).toBe(2);
  });

  it('tells once that a text shows formatted, when its formulas have come', async () => {
    const text = 'Growth \\( \\frac{8}{100} \\).';
    const formatted = vi.fn(() => expect(document.querySelector('[data-markdown="pending"]')).toBeNull());
    const { container, rerender } = render(<AIMarkdown text={text} onFormatted={formatted} />);
    expect(container.querySelector('[data-markdown="pending"]')?.textContent).toBe(text);
    expect(formatted).not.toHaveBeenCalled();
    await waitFor(() => expect(formatted).toHaveBeenCalledTimes(1));
    expect(container.querySelector('.katex')).not.toBeNull();
    rerender(<AIMarkdown text={text} onFormatted={formatted} />);
    expect(formatted).toHaveBeenCalledTimes(1);
  });

  const deep = `${'\\sqrt{'.repeat(MAX_FORMULA_NESTING + 1)}x${'}'.repeat(MAX_FORMULA_NESTING + 1)}`;
  it.each([
    ['many formulas', Array.from({ length: MAX_FORMULAS + 20 }, (_, i) => `\\(x_{${i}}\\)`).join(' '), MAX_FORMULAS, `x_{${MAX_FORMULAS + 19}}`],
    ['a formula longer than the budget', `Short \\(a\\), then \\(${'x+'.repeat(MAX_FORMULA_SOURCE)}y\\) and \\(b\\).`, 1, 'b'],
    ['a formula nested too deep', `Shallow \\(\\sqrt{\\frac{1}{2}}\\), deep \\(${deep}\\), shallow \\(c\\).`, 2, deep],
  ])('renders formulas within the budget and shows the source of the rest: %s', async (_name, text, rendered, lastSource) => {
    const container = await show(text);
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
  // Each formula's markup, its styles written the one way the page reads them (an empty one as none).
  const formulasOf = (container: Element) =>
    [...container.querySelectorAll('.katex-display, :not(.katex-display) > .katex')].map((formula) => {
      const copy = formula.cloneNode(true) as HTMLElement;
      for (const styled of copy.querySelectorAll<HTMLElement>('[style]')) {
        if (styled.style.cssText) styled.setAttribute('style', styled.style.cssText);
        else styled.removeAttribute('style');
      }
      return copy.outerHTML;
    });

  it('renders formulas without macros of their own exactly as KaTeX does', async () => {
    const plain = render(
      <Markdown remarkPlugins={[remarkMath]} rehypePlugins={[[rehypeKatex, { throwOnError: false, strict: false, trust: false }]]}>
        {normalizeMathDelimiters(ORDINARY_FORMULAS)}
      </Markdown>,
    ).container;
    const formulas = formulasOf(plain);
    expect(formulas.length).toBeGreaterThan(5);
    expect(formulasOf(await show(ORDINARY_FORMULAS))).toEqual(formulas);
  });

  // Rewritten to dollar signs as the rewrite once did, these broke: the row gap into an error, the escaped
  // dollar signs into the end of the formula, with the prose after it set as math.
  it.each([
    ['a row gap', '\\[\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}\\]', '\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}', true],
    ['escaped dollar signs', 'So \\( \\$5 + \\$3 = \\$8 \\) in all.', '\\$5 + \\$3 = \\$8', false],
  ])('renders a formula with %s as KaTeX renders it alone', async (_name, text, formula, displayMode) => {
    const alone = document.createElement('div');
    alone.innerHTML = katex.renderToString(formula, { ...KATEX_OPTIONS, displayMode });
    expect(alone.querySelector('.katex-error')).toBeNull();
    expect(formulasOf(await show(text))).toEqual(formulasOf(alone));
  });

  it('renders a formula that defines macros within its budget', async () => {
    const container = await show('\\( \\newcommand{\\abs}[1]{\\left|#1\\right|} \\def\\R{\\mathbb{R}} \\abs{a+b} \\le \\abs{a} + \\abs{b}, a \\in \\R \\)');
    expect(container.querySelector('code')).toBeNull();
    expect(container.querySelector('.katex-html')?.textContent).toContain('∣a+b∣');
  });

  it.each(Object.entries(HOSTILE_FORMULAS))('renders the rest of an answer around %s', async (name, formula) => {
    const container = await show(`Before \\(x^2\\), then \\(${formula}\\), and after \\(y\\).`);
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

  it('caps the sizes a formula gives', async () => {
    const rule = (await show(`\\(${HOSTILE_FORMULAS['a rule of 100,000 ems']}\\)`)).querySelector<HTMLElement>('.katex .rule');
    expect(rule?.style.borderRightWidth).toBe(`${MAX_FORMULA_SIZE_EM}em`);
    expect(rule?.style.borderTopWidth).toBe(`${MAX_FORMULA_SIZE_EM}em`);
  });

  it('shows a displayed formula too tall for its source as its source, in a block', async () => {
    const formula = HOSTILE_FORMULAS['a raise of -100,000 ems'];
    const container = await show(`Rows:\n\n\\[\n${formula}\n\\]\n\nand \\[x\\] after.`);
    expect(container.querySelector('pre > code')?.textContent).toBe(formula);
    expect(container.querySelectorAll('.katex')).toHaveLength(1);
  });

  // What a formula makes, not what its source names, is what the page takes; the prose around it renders.
  it.each(Object.entries(COSTLY_FORMULA_ANSWERS))('shows the formulas of %s as their source', async (_name, text) => {
    const ordinary = await show(ordinaryFormulasAtBudget());
    expect(ordinary.querySelectorAll('.katex')).toHaveLength(75);
    const container = await show(text);
    expect([...container.querySelectorAll('code')].map((code) => code.textContent)).toEqual(formulaSources(text));
    expect(container.querySelector('.katex')).toBeNull();
    expect(container.textContent).toMatch(/^The totals? (is|are).*as said\.$/s);
    expect(container.innerHTML.length).toBeLessThan(3 * ordinary.innerHTML.length);
  });

  it('takes the markup of formulas in the order of the text while it fits the budget, and renders the ones after', async () => {
    // Each ∯ makes a kilobyte of markup and more: two of these formulas make more than the budget, one does not.
    const markupOf = (count: number) => katex.renderToString('∯'.repeat(count), KATEX_OPTIONS).length;
    const large = '∯'.repeat(Math.ceil((0.6 * MAX_FORMULA_MARKUP) / (markupOf(2) - markupOf(1))));
    expect(markupOf(large.length)).toBeLessThan(MAX_FORMULA_MARKUP);
    const container = await show(`First \\(${large}\\), second \\(${large}\\), then \\(x^2\\).`);
    expect([...container.querySelectorAll('code')].map((code) => code.textContent)).toEqual([large]);
    expect(container.querySelectorAll('.katex')).toHaveLength(2);
    expect(container.querySelector('p')?.firstElementChild?.querySelector('.katex')).not.toBeNull();
  });
});
