// What the markdown fuzz loop runs on each input: the AI text renderer, rendered to markup as the page would get
// it, with its formulas rendered in a formula worker as the page's are, and the checks its output must pass
// whatever the input.
import { renderToStaticMarkup } from 'react-dom/server';
import { MarkdownAsync } from 'react-markdown';

import { workerRenderer } from '../library/ai/formula-worker';
import { splitForMarkdown } from '../library/ai/markdown-budget';
import { markdownOptions } from '../library/ai/markdown-options';
import { normalizeMathDelimiters } from '../library/ai/math-delimiters';
import { nodeFormulaWorker } from '../test/node-formula-worker.mjs';

const OPTIONS = markdownOptions(workerRenderer(nodeFormulaWorker));

// Elements through which markup could run script, load a page or take input.
const UNSAFE_ELEMENTS = new Set(
  ['script', 'iframe', 'frame', 'object', 'embed', 'style', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea', 'select', 'template', 'foreignobject'],
);
const ADDRESS_ATTRIBUTES = new Set(['href', 'src', 'xlink:href', 'action', 'formaction']);
const SCRIPT_ADDRESS = /^\s*(?:javascript|vbscript|data):/i;
// The server renderer quotes every attribute value with " and escapes that character within it.
const TAG = /<([a-zA-Z][^\s/>]*)([^>]*)>/g;
const ATTRIBUTE = /\s([^\s=>"/]+)(?:="([^"]*)")?/g;

// The server renderer announces each image it renders with a link that preloads it, ahead of the markup; the
// page's own renderer does not. Its address is checked as the image's is.
const IMAGE_PRELOAD = /^\s+rel="preload"\s+as="image"\s/;

function faultOf(markup: string): string | null {
  for (const [, tag, attributes] of markup.matchAll(TAG)) {
    const preload = (tag as string).toLowerCase() === 'link' && IMAGE_PRELOAD.test(attributes as string);
    if (UNSAFE_ELEMENTS.has((tag as string).toLowerCase()) && !preload) return `an element <${tag}>`;
    for (const [, name, value] of (attributes as string).matchAll(ATTRIBUTE)) {
      const attribute = (name as string).toLowerCase();
      if (attribute.startsWith('on')) return `an event handler attribute ${attribute}`;
      if (ADDRESS_ATTRIBUTES.has(attribute) && SCRIPT_ADDRESS.test(value ?? '')) return `a script address in ${attribute}`;
    }
  }
  return null;
}

/** The markup of the text, as the page shows it once its formulas have come, and what is wrong with it, if anything. */
export async function renderAnswer(text: string): Promise<{ markup: string; fault: string | null }> {
  const { markdown, plain } = splitForMarkdown(text);
  const formatted = markdown ? await MarkdownAsync({ ...OPTIONS, children: normalizeMathDelimiters(markdown) }) : null;
  const markup = renderToStaticMarkup(
    <>
      {formatted}
      <div>{plain}</div>
    </>,
  );
  return { markup, fault: faultOf(markup) };
}
