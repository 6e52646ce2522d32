// AI answers for the renderer's tests, benchmark and fuzz seeds: shapes of text that the markdown parser once
// took seconds to minutes over, and a long answer of the ordinary kind.

/** Shapes whose parsing grows with the square of their size, at sizes that held the page. */
export const HOSTILE_ANSWERS = {
  // Emphasis marks that never pair: each one looks back over every earlier one (60 KB).
  'unmatched emphasis': '*a_'.repeat(20_000),
  // A list item in a list item, 3,000 deep, on one line (6 KB).
  'deep list': `${'- '.repeat(3_000)}deep`,
  // 20,000 brackets: labels nested 10,000 deep, each closing one read back to its opening (30 KB).
  brackets: `${'[a'.repeat(10_000)}${']'.repeat(10_000)}`,
} as const;

/**
 * An answer as a summary of a long meeting reads: headings, paragraphs with emphasis, code and links, nested
 * lists, a formula inside a line and one on a line of its own, a quote and a code block in each of `sections`
 * sections of about 570 characters.
 */
export function ordinaryAnswer(sections: number): string {
  const parts: string[] = [];
  for (let i = 1; i <= sections; i++) {
    parts.push(
      `## ${i}. Quarterly review, part ${i}`,
      '',
      `The team discussed **revenue growth** of \\( \\frac{${i}}{100} \\) and *customer retention*, with a note on \`config-${i}.yaml\` and [the dashboard](https://example.com/d/${i}).`,
      '',
      `- First point, about the **budget** and its _timeline_ ($${i * 10} a seat)`,
      '- Second point, with `inline code` and a [link](https://example.com/notes)',
      '  - A nested detail',
      '  - Another nested detail, in **bold**',
      '- Third point',
      '',
      `\\[ \\sum_{k=1}^{${i}} k = \\frac{${i}(${i}+1)}{2} \\]`,
      '',
      '> A remark from the meeting, quoted as it was said.',
      '',
      '```python',
      'def total(values):',
      '    return sum(values)',
      '```',
      '',
    );
  }
  return parts.join('\n');
}

/**
 * Formulas that a few hundred characters of source make huge, as a hostile or broken service could write them:
 * macros that expand into a hundred thousand symbols, and sizes far past the panel.
 */
export const HOSTILE_FORMULAS = {
  // 900 expansions, within KaTeX's own limit of 1,000, each of the last 900 making 50 symbols.
  'a chain of definitions': `\\def\\a{${'x'.repeat(50)}}\\def\\b{${'\\a'.repeat(10)}}${'\\b'.repeat(90)}`,
  // 511 expansions, the innermost argument copied 512 times.
  'a macro whose argument is used twice, nested': `\\def\\d#1{#1#1}${'\\d{'.repeat(9)}${'y'.repeat(200)}${'}'.repeat(9)}`,
  'a chain of new commands': `\\newcommand{\\a}{${'z'.repeat(50)}}\\newcommand{\\b}{${'\\a'.repeat(10)}}${'\\b'.repeat(90)}`,
  'a macro named anew': `\\def\\a{${'w'.repeat(50)}}\\let\\c\\a\\def\\b{${'\\c'.repeat(10)}}${'\\b'.repeat(90)}`,
  // KaTeX keeps the name of the current colour as a macro, which the formula can read back.
  'a colour name read back': `\\color{${'q'.repeat(600)}}${'\\current@color'.repeat(100)}`,
  'a rule of 100,000 ems': '\\rule{100000em}{100000em}',
  'a space of -100,000 ems': 'a\\hspace{-100000em}b',
  'a space back over the words before it': '\\kern-12em\\text{drawn back}',
  'a raise of -100,000 ems': '\\raisebox{-100000em}{x}',
  'a rule lowered by 100,000 ems': '\\rule[-100000em]{1em}{1em}',
} as const;

/** The ones that render, their sizes capped or clipped to their own box; the others show as their source. */
export const RENDERED_HOSTILE_FORMULAS: ReadonlySet<string> = new Set([
  'a rule of 100,000 ems',
  'a space of -100,000 ems',
  'a space back over the words before it',
]);
