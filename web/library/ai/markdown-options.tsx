// How the markdown renderer is set up for AI texts, by the page and by the fuzz loop alike: remark-math for the
// dollar-sign formulas, the formulas rendered by `render` and taken in as markup only once checked, and links
// that open in a new target. What the service writes is outside input: no raw-HTML plug-in is added (HTML
// shows as text), and the renderer's own URL filter stays (no javascript: links).
import { createElement, type ComponentProps } from 'react';
import type { Components, ExtraProps, Options } from 'react-markdown';
import remarkMath from 'remark-math';

import { rehypeFormulas, type RenderFormula } from './formula-rendering';

// Links get a new target, which the host hands to the system browser; the web view never leaves its page.
function Link({ node: _node, ...props }: ComponentProps<'a'> & ExtraProps) {
  return <a {...props} target="_blank" rel="noopener noreferrer" />;
}

/** A formula's element: KaTeX's markup, which passed the formula check (formula-check.ts), in an element. */
function FormulaOrElement({ node, ...props }: ComponentProps<'span'> & ExtraProps) {
  const markup = node?.data?.formulaMarkup;
  const tag = node?.tagName ?? 'span';
  return markup === undefined ? createElement(tag, props) : createElement(tag, { dangerouslySetInnerHTML: { __html: markup } });
}

const COMPONENTS: Components = { a: Link, span: FormulaOrElement, div: FormulaOrElement };

export type MarkdownOptions = Pick<Options, 'remarkPlugins' | 'rehypePlugins' | 'components'>;

export function markdownOptions(render: RenderFormula): MarkdownOptions {
  return { remarkPlugins: [remarkMath], rehypePlugins: [[rehypeFormulas, { render }]], components: COMPONENTS };
}
