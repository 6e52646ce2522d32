// The renderer of AI summaries and answers: markdown with formulas. It is a module of its own, loaded the first
// time an AI text is shown, because the parser, the math plug-ins and KaTeX are large.
//
// KaTeX runs in a worker without trust (no \href, no \includegraphics), and what it makes reaches the page only
// within the formula budgets and once checked (markdown-options.tsx). Until a text's formulas have their
// answers, the text shows raw, as it does until this module has loaded.
//
// Parsing is the costly part, so it runs once per text: the component re-renders only for new props, and the
// parsed tree is kept while the text stays the same. Text past the parser's limits shows as plain text, and
// formulas past their budgets (of count, source, nesting, markup, time and height) as their source.
import { Component, memo, useEffect, useMemo, useRef, type ErrorInfo, type ReactNode } from 'react';
import { MarkdownHooks } from 'react-markdown';

import { cn } from '../../shell/kit/cn';
import { renderInWorker } from './formula-worker';
import { splitForMarkdown } from './markdown-budget';
import { markdownOptions } from './markdown-options';
import { normalizeMathDelimiters } from './math-delimiters';

const OPTIONS = markdownOptions(renderInWorker);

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
  /** Called when the text, shown raw while its formulas were rendered, shows formatted. */
  onFormatted?: () => void;
}

/** The raw text while its formulas are rendered: it leaves when the formatted text takes its place. */
function Pending({ markdown, onLeave }: { markdown: string; onLeave: () => void }) {
  useEffect(() => onLeave, [onLeave]);
  return (
    <div className="whitespace-pre-wrap" data-markdown="pending">
      {markdown}
    </div>
  );
}

function Formatted({ text, onFormatted }: { text: string; onFormatted: () => void }) {
  const { markdown, plain } = splitForMarkdown(text);
  return (
    <>
      {markdown && (
        <MarkdownHooks {...OPTIONS} fallback={<Pending markdown={markdown} onLeave={onFormatted} />}>
          {normalizeMathDelimiters(markdown)}
        </MarkdownHooks>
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
export const AIMarkdown = memo(function AIMarkdown({ text, className, onFormatted }: AIMarkdownProps) {
  const formattedCallback = useRef(onFormatted);
  useEffect(() => {
    formattedCallback.current = onFormatted;
  });
  // The same element for the same text, so that a change of the classes or the callback does not parse again.
  const formatted = useMemo(() => <Formatted text={text} onFormatted={() => formattedCallback.current?.()} />, [text]);
  if (!text) return null;
  return (
    <MarkdownErrorBoundary fallback={<div className={cn('whitespace-pre-wrap', className)}>{text}</div>}>
      <div className={cn(PROSE_CLASSES, className)}>{formatted}</div>
    </MarkdownErrorBoundary>
  );
});
