import { describe, expect, it } from 'vitest';

import { HOSTILE_ANSWERS, ordinaryAnswer } from '../../test/ai-answers';
import { MAX_MARKDOWN_LENGTH, splitForMarkdown } from './markdown-budget';
import { normalizeMathDelimiters } from './math-delimiters';

const lines = (count: number, line: (n: number) => string) => Array.from({ length: count }, (_, i) => line(i + 1)).join('\n');
const codeLines = lines(300, (n) => `x[${n}] = y_[*p]; // [a](b)`);
const nestedList = (depth: number) => lines(depth, (level) => `${'  '.repeat(level - 1)}- level ${level}`);

describe('splitForMarkdown', () => {
  it.each(Object.entries(HOSTILE_ANSWERS))('shows %s as plain text', (_name, text) => {
    expect(splitForMarkdown(text)).toEqual({ markdown: '', plain: text });
  });

  it.each([
    ['a long answer of the ordinary kind', ordinaryAnswer(45)],
    ['a list nested 20 deep', nestedList(20)],
    ['block quotes 8 deep, over several lines', lines(30, () => `${'> '.repeat(8)}quoted *words*`)],
    ['code indented far in a code block', `\`\`\`\n${lines(50, (n) => `${' '.repeat(n * 4)}step(${n})`)}\n\`\`\``],
    // Each item is a paragraph of its own, so the marks of one never meet those of another.
    ['a tight list of 1,000 items in bold', lines(1000, (n) => `- **item** ${n}`)],
    ['a tight numbered list of 1,000 items in bold', lines(1000, (n) => `${n}. **item**`)],
    // The parser reads no marks in code, blank lines inside it included.
    ['a long code block full of brackets', `- a list first\n\n\`\`\`js\n${codeLines}\n\n${codeLines}\n\`\`\``],
    ['a long code block fenced with tildes', `~~~~\n${lines(2000, () => '*a_ [b')}\n~~~\n~~~~`],
    ['a long formula block', `\\[\n${lines(1000, () => 'a_{[b]} *')}\n\\]`],
  ])('renders %s whole', (_name, text) => {
    expect(splitForMarkdown(text)).toEqual({ markdown: text, plain: '' });
  });

  it('cuts an ordinary answer at a blank line once it is longer than the renderer takes', () => {
    const text = ordinaryAnswer(120);
    const { markdown, plain } = splitForMarkdown(text);
    expect(markdown + plain).toBe(text);
    expect(normalizeMathDelimiters(markdown).length).toBeLessThanOrEqual(MAX_MARKDOWN_LENGTH);
    expect(normalizeMathDelimiters(markdown).length).toBeGreaterThan(MAX_MARKDOWN_LENGTH * 0.9);
    expect(markdown).toMatch(/\n\n$/);
  });

  it.each([
    ['unmatched emphasis', 'Some *answer* first.', HOSTILE_ANSWERS['unmatched emphasis']],
    ['a list nested 40 deep', '## Notes\n\n- one\n- two', nestedList(40)],
    ['block quotes 40 deep', 'Before.', `${'>'.repeat(40)} deep`],
    // Numbered lines after a paragraph continue it (only an item numbered 1 can end a paragraph), so their marks
    // all meet.
    ['numbered lines that continue one paragraph', 'First.', `para\n${lines(1000, (n) => `${n + 1}. **item**`)}`],
    ['lines that continue one paragraph', 'First.', lines(1000, () => 'a* b_ [c')],
    // Code ends with its closing fence; a fence that is indented may be inside a container that ends before it.
    ['a closed code block and marks after it', 'First.', `\`\`\`\ncode\n\`\`\`\n${lines(1000, () => 'a* b_ [c')}`],
    ['an indented fence', 'First.', `  \`\`\`\n${lines(1000, () => 'a* b_ [c')}`],
    ['a fence whose info string holds a backtick', 'First.', `\`\`\` a\`b\n${lines(1000, () => 'a* b_ [c')}`],
    ['a formula that opens a line', 'First.', `\\[x\\] and\n${lines(1000, () => 'a* b_ [c')}`],
  ])('renders the text up to %s, and from there shows plain text', (_name, before, hostile) => {
    const after = 'And *after* it.';
    const text = `${before}\n\n${hostile}\n\n${after}`;
    expect(splitForMarkdown(text)).toEqual({ markdown: `${before}\n\n`, plain: `${hostile}\n\n${after}` });
  });

  it('trusts no fence once raw HTML may be open, as it runs on over blank lines and takes a fence for its text', () => {
    const hostile = lines(1000, () => 'a* b_ [c');
    const text = `<!--\n\n\`\`\`\n\n-->\n${hostile}`;
    expect(splitForMarkdown(text)).toEqual({ markdown: '<!--\n\n```\n\n', plain: `-->\n${hostile}` });
  });

  it('keeps every line ending of the text, whatever its kind', () => {
    const text = `a\r\n\r\nb\r\r${HOSTILE_ANSWERS['deep list']}\n`;
    expect(splitForMarkdown(text)).toEqual({ markdown: 'a\r\n\r\nb\r\r', plain: `${HOSTILE_ANSWERS['deep list']}\n` });
  });
});
