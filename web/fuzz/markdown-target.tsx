// What the markdown fuzz loop runs on each input: the AI text renderer, rendered to markup as the page would get
// it, and the checks its output must pass whatever the input.
import { renderToStaticMarkup } from 'react-dom/server';

import { AIMarkdown } from '../library/ai/ai-markdown';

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

/** The markup of the text, and what is wrong with it, if anything. */
export function renderAnswer(text: string): { markup: string; fault: string | null } {
  const markup = renderToStaticMarkup(<AIMarkdown text={text} />);
  return { markup, fault: faultOf(markup) };
}
