import { describe, expect, it } from 'vitest';

import { normalizeMathDelimiters } from './math-delimiters';

describe('normalizeMathDelimiters', () => {
  it.each([
    ['empty text', '', ''],
    ['text without formulas', 'Plain *words*\n\nand more.', 'Plain *words*\n\nand more.'],
    ['two prices', 'It costs $5 or $10.', 'It costs \\$5 or \\$10.'],
    ['a formula the service wrote with dollar signs', 'Take $x^2$ here', 'Take \\$x^2\\$ here'],
    ['an inline formula with blanks inside', 'so \\( a + b \\) holds', 'so $a + b$ holds'],
    ['an inline formula with tabs', 'so \\(\ta\t\\)', 'so $a$'],
    ['a displayed formula alone on its line', '\\[E = mc^2\\]', '$$\nE = mc^2\n$$'],
    ['the same, indented by two spaces, with blanks inside', '  \\[  x  \\]  ', '  $$\n  x\n  $$'],
    ['an indented display between paragraphs', 'a\n\t\\[y\\]\nb', 'a\n\t$$\n\ty\n\t$$\nb'],
    ['a display that shares its line with text', 'see \\[x\\] there', 'see $$x$$ there'],
    ['two displays on one line stay on their line', '\\[a\\] and \\[b\\]', '$$a$$ and $$b$$'],
    ['a display spanning several lines', '\\[\na = 1\n\\]', '$$\na = 1\n$$'],
    ['a price beside a formula', 'Pay $3 for \\(x\\)', 'Pay \\$3 for $x$'],
  ])('%s', (_name, input, output) => {
    expect(normalizeMathDelimiters(input)).toBe(output);
  });

  // A backslash and the character after it are one unit: a pair of backslashes is a row break, which escapes
  // nothing after it, and an escaped dollar sign is left as it is.
  it.each([
    [
      'a row gap in a displayed formula',
      '\\[\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}\\]',
      '$$\n\\begin{cases} x & x \\ge 0 \\\\[4pt] -x & x < 0 \\end{cases}\n$$',
    ],
    ['a row gap that ends a displayed formula', '\\[a \\\\\\]', '$$\na \\\\\n$$'],
    ['a row gap in an inline formula', '\\(a \\\\[2pt] b\\)', '$a \\\\[2pt] b$'],
    ['a backslash pair before a parenthesis', '\\(f \\\\(x) \\)', '$f \\\\(x)$'],
    ['a backslash pair before a closing bracket, in prose', 'a \\\\] b', 'a \\\\] b'],
    ['a backslash pair before a delimiter', 'row\\\\\\(x\\)', 'row\\\\$x$'],
    ['a backslash pair before a dollar sign', 'cost \\\\$5', 'cost \\\\\\$5'],
    ['an escaped dollar sign in prose', 'It costs \\$5.', 'It costs \\$5.'],
    // A formula delimited by one dollar sign would end at the first dollar sign inside it.
    ['escaped dollar signs in an inline formula', '\\( \\$5 + \\$3 = \\$8 \\)', '$$\\$5 + \\$3 = \\$8$$'],
    ['a price written inside an inline formula', 'so \\(x = $3\\) and \\(y\\)', 'so $$x = \\$3$$ and $y$'],
    ['an escaped dollar sign in a displayed formula', '\\[\\$5\\]', '$$\n\\$5\n$$'],
  ])('reads a backslash pair as one: %s', (_name, input, output) => {
    expect(normalizeMathDelimiters(input)).toBe(output);
  });

  // Each takes one pass; a rewrite that tried a run of blanks again from each of its positions would take from
  // seconds to days over these.
  it.each([
    ['an opening display delimiter followed by blanks', `\\[${' '.repeat(6_000)}x`, `$$${' '.repeat(6_000)}x`],
    ['a line of blanks', ' '.repeat(60_000), ' '.repeat(60_000)],
    ['blanks before closing delimiters, many times', `x${' \\)'.repeat(20_000)}`, `x${'$'.repeat(20_000)}`],
    ['a display line wide with blanks', `\t\\[${' '.repeat(20_000)}y${' '.repeat(20_000)}\\] `, '\t$$\n\ty\n\t$$'],
  ])('rewrites long runs of blanks: %s', (_name, input, output) => {
    expect(normalizeMathDelimiters(input)).toBe(output);
  });

  it('hands an absent text back unchanged', () => {
    expect(normalizeMathDelimiters(undefined)).toBeUndefined();
    expect(normalizeMathDelimiters(null)).toBeNull();
  });
});
