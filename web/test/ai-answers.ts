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
