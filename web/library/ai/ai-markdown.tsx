// The renderer of AI summaries and answers: markdown with formulas. It is a module of its own, loaded the first
// time an AI text is shown, because the parser, the math plug-ins and KaTeX are large.
//
// What the service writes is outside input: no raw-HTML plug-in is added (HTML shows as text), the renderer's
// own URL filter stays (no javascript: links), and KaTeX runs without trust (no \href, no \includegraphics).
// Links get a new target, which the host hands to the system browser; the web view never leaves its page.
//
// Parsing is the costly part, so it runs once per text: the component re-renders only for new props, and the
// parsed tree is kept while the text stays the same. Text past the parser's limits shows as plain text, and
// formulas past their budgets (of count, source, nesting, expansion and height) as their source.
import { Component, memo, useMemo, type ComponentProps, type ErrorInfo, type ReactNode } from 'react';
import Markdown, { type Components, type ExtraProps, type Options } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkMath from 'remark-math';

import { cn } from '../../shell/kit/cn';
import { rehypeFormulaBox } from './formula-box';
import { rehypeFormulaBudget } from './formula-budget';
import { KATEX_OPTIONS } from './formula-options';
import { splitForMarkdown } from './markdown-budget';
import { normalizeMathDelimiters } from './math-delimiters';

const REHYPE_PLUGINS: Options['rehypePlugins'] = [rehypeFormulaBudget, [rehypeKatex, KATEX_OPTIONS], rehypeFormulaBox];
const REMARK_PLUGINS: Options['remarkPlugins'] = [remarkMath];

const PROSE_CLASSES = [
  'prose prose-sm max-w-none text-foreground',
  '[&_*]:text-foreground [&_strong]:text-foreground [&_em]:text-foreground',
  '[&_h1]:text-base [&_h2]:text-base [&_h3]:text-sm [&_h4]:text-sm',
  '[&>*:first-child]:mt-0 [&>*:last-child]:mb-0',
  // A formula inside a line wraps as a whole, never between its parts; inline code shows without the backticks
  // that the typography plug-in draws around it.
  '[&_.katex]:whitespace-nowrap prose-code:before:content-none prose-code:after:content-none',
  // A word longer than the line, as the source of a formula shown as code can be, breaks where it must.
  'break-words',
  // Nor is it drawn beyond its own box, by more than a glyph's overhang, whatever negative space it gives: over
  // the words before it, say. A displayed formula's block already clips what it scrolls.
  '[&_:not(.katex-display)>.katex]:inline-block [&_:not(.katex-display)>.katex]:overflow-clip [&_:not(.katex-display)>.katex]:[overflow-clip-margin:0.25em]',
  '[&_.katex-display]:my-1 [&_.katex-display]:overflow-x-auto [&_.katex-display]:overflow-y-hidden [&_.katex-display]:text-left',
].join(' ');

function Link({ node: _node, ...props }: ComponentProps<'a'> & ExtraProps) {
  return <a {...props} target="_blank" rel="noopener noreferrer" />;
}

const COMPONENTS: Components = { a: Link };

interface BoundaryProps {
  fallback: ReactNode;
  children: ReactNode;
}

/** Shows its fallback for good once its children have failed to render. */
class MarkdownErrorBoundary extends Component<BoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: Error, _info: ErrorInfo): void {
    console.error('[ai-markdown] render failed, falling back to raw text', error);
  }

  override render(): ReactNode {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export interface AIMarkdownProps {
  text: string;
  className?: string;
}

function Formatted({ text }: { text: string }) {
  const { markdown, plain } = splitForMarkdown(text);
  return (
    <>
      {markdown && (
        <Markdown remarkPlugins={REMARK_PLUGINS} rehypePlugins={REHYPE_PLUGINS} components={COMPONENTS}>
          {normalizeMathDelimiters(markdown)}
        </Markdown>
      )}
      {plain && (
        <div className="whitespace-pre-wrap" data-markdown="plain-rest">
          {plain}
        </div>
      )}
    </>
  );
}

/** An AI text as formatted content; the raw text, with its line breaks, when rendering fails. */
export const AIMarkdown = memo(function AIMarkdown({ text, className }: AIMarkdownProps) {
  // The same element for the same text, so that a change of the classes alone does not parse again.
  const formatted = useMemo(() => <Formatted text={text} />, [text]);
  if (!text) return null;
  return (
    <MarkdownErrorBoundary fallback={<div className={cn('whitespace-pre-wrap', className)}>{text}</div>}>
      <div className={cn(PROSE_CLASSES, className)}>{formatted}</div>
    </MarkdownErrorBoundary>
  );
});
