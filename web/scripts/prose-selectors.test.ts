// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import postcss, { type Rule } from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';

import config from '../tailwind.config';
import { NOT_PROSE_TEST, proseWithoutOptOut } from './prose-selectors';

const WEB = path.resolve(import.meta.dirname, '..');
const INPUT = '@tailwind base; @tailwind components; @tailwind utilities;';

// The page's style rules as Tailwind makes them from the page's sources, with and without the plug-in.
async function rules(withPlugin: boolean): Promise<Array<{ selector: string; body: string }>> {
  const plugins = [tailwindcss(config), ...(withPlugin ? [proseWithoutOptOut()] : [])];
  const result = await postcss(plugins).process(INPUT, { from: path.join(WEB, 'input.css') });
  const found: Array<{ selector: string; body: string }> = [];
  result.root.walkRules((rule: Rule) => {
    const context = rule.parent?.type === 'atrule' ? `@${rule.parent.toString().split('{')[0]?.trim()} ` : '';
    found.push({ selector: context + rule.selector, body: rule.nodes.map((node) => node.toString()).join(';') });
  });
  return found;
}

describe('the typography rules without the "not-prose" test', () => {
  it('are the same rules with the same declarations, in the same order, only without the test', async () => {
    const [stock, ours] = await Promise.all([rules(false), rules(true)]);
    const tested = stock.filter((rule) => rule.selector.includes('not-prose'));
    // The page uses the typography classes, and their rules carried the test.
    expect(tested.length).toBeGreaterThan(50);
    expect(ours.filter((rule) => rule.selector.includes('not-prose'))).toEqual([]);
    expect(ours).toEqual(stock.map(({ selector, body }) => ({ selector: selector.replace(NOT_PROSE_TEST, ''), body })));
    expect(ours.map((rule) => rule.selector)).toContain('.prose :where(p)');
    expect(ours.map((rule) => rule.selector)).toContain('.prose-code\\:before\\:content-none :is(:where(code))::before');
  });

  it('also match the minified form of the test', () => {
    const minified = '.prose :where(a):not(:where([class~=not-prose],[class~=not-prose] *)){color:red}';
    expect(postcss([proseWithoutOptOut()]).process(minified).css).toBe('.prose :where(a){color:red}');
  });

  // The rules are the same only as long as nothing the page renders is marked "not-prose".
  it('lose nothing: no source of the page uses the "not-prose" class', () => {
    const sources = ['index.html', ...['app', 'shell', 'capture', 'library'].flatMap((folder) =>
      readdirSync(path.join(WEB, folder), { recursive: true, encoding: 'utf8' })
        .filter((file) => /\.(ts|tsx|css|html)$/.test(file))
        .map((file) => path.join(folder, file)),
    )];
    expect(sources.length).toBeGreaterThan(100);
    expect(sources.filter((file) => readFileSync(path.join(WEB, file), 'utf8').includes('not-prose'))).toEqual([]);
  });
});
