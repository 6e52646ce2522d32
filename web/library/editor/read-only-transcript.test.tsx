import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { SPEAKER_COLOR_CLASSES } from '../text/colors';
import { ReadOnlySegmentView, ReadOnlyTextView, ReadOnlyTranscript } from './read-only-transcript';

const [blue, amber] = SPEAKER_COLOR_CLASSES;
const chips = (root: HTMLElement) => [...root.querySelectorAll('span.font-semibold')].map((chip) => [chip.textContent, chip.className.endsWith(blue as string) ? 'blue' : chip.className.endsWith(amber as string) ? 'amber' : 'other']);
const paragraphs = (root: HTMLElement) => [...root.querySelectorAll('p')].map((p) => p.textContent);

describe('ReadOnlyTextView', () => {
  it('shows speaker blocks as chips in order of first appearance, and the rest as paragraphs', () => {
    const { container } = render(<ReadOnlyTextView text={'Bob:\nHello <b>there</b>\nsecond line\n\nAnna:\nHi\n\nBob:\nagain\n\nCarol:\n\n\nAnna: \nnot a block'} />);
    expect(chips(container)).toEqual([['Bob:', 'blue'], ['Anna:', 'amber'], ['Bob:', 'blue']]);
    expect(paragraphs(container)).toEqual(['Hello <b>there</b>\nsecond line', 'Hi', 'again', 'Carol:', '\nAnna: \nnot a block']);
    expect(container.querySelector('b')).toBeNull();
    expect((container.querySelector('p') as HTMLElement).style.contentVisibility).toBe('auto');
  });
});

describe('ReadOnlySegmentView', () => {
  it.each([
    ['no speakers, no chips', [{ start: 1, end: 2, text: 'a' }, { start: 62.9, end: 64, text: 'b' }], [], ['[00:00:01]a', '[00:01:02]b']],
    [
      'a chip at each change of speaker, none for leading segments without one',
      [
        { start: 0, end: 1, text: 'intro' },
        { start: 1, end: 2, text: 'x', speaker: 1 },
        { start: 2, end: 3, text: 'y', speaker: 1 },
        { start: 3, end: 4, text: 'z', speaker: null },
        { start: 4, end: 5, text: 'w', speaker: 1 },
      ],
      [['Speaker 2:', 'blue'], ['Speaker 1:', 'amber'], ['Speaker 2:', 'blue']],
      ['[00:00:00]intro', '[00:00:01]x', '[00:00:02]y', '[00:00:03]z', '[00:00:04]w'],
    ],
  ])('%s', (_name, segments, expectedChips, expectedParagraphs) => {
    const { container } = render(<ReadOnlySegmentView segments={segments} />);
    expect(chips(container)).toEqual(expectedChips);
    expect(paragraphs(container)).toEqual(expectedParagraphs);
  });
});

describe('ReadOnlyTranscript', () => {
  const segments = [
    { start: 0, end: 1, text: 'Yes', speaker: 0 },
    { start: 1, end: 3, text: 'I think so.', speaker: 0 },
  ];

  it('shows the tidied segments when the text is timed', () => {
    const { container, getByText } = render(<ReadOnlyTranscript transcriptText={'\n[00:00:00] Yes\n[00:00:01] I think so.'} segments={segments} />);
    expect(getByText('Read-only view: file is too long for editing')).toBeTruthy();
    expect(paragraphs(container)).toEqual(['[00:00:00]Yes I think so.']);
  });

  it.each([
    ['segments but no timestamp at a line start', 'Anna:\nHello [00:00:01] there', segments],
    ['no segments', '[00:00:00] Yes', []],
    ['segments that are not a list', '[00:00:00] Yes', 'broken'],
  ])('shows the text for %s', (_name, text, list) => {
    const { container } = render(<ReadOnlyTranscript transcriptText={text} segments={list} />);
    expect(paragraphs(container).join('|')).toBe(text.replace(/^Anna:\n/, ''));
  });
});
