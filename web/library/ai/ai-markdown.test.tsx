import { render } from '@testing-library/react';
import type { ComponentProps } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AIMarkdown } from './ai-markdown';

// The renderer is the real one unless a test asks it to throw.
const failing = vi.hoisted(() => ({ on: false }));
vi.mock('react-markdown', async (importOriginal) => {
  const real = await importOriginal<typeof import('react-markdown')>();
  return {
    ...real,
    default: (props: ComponentProps<typeof real.default>) => {
      if (failing.on) throw new Error('renderer broke');
      return real.default(props);
    },
  };
});

afterEach(() => {
  failing.on = false;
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
});
