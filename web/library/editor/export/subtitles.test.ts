import { describe, expect, it } from 'vitest';

import { buildSrt, buildVtt, cueEnd, formatSrtTime, formatVttTime, HAS_TIMESTAMP, parseTimedCues } from './subtitles';

describe('subtitles', () => {
  it('build the cues of two timed paragraphs', () => {
    const text = '[00:00:05.000]  Hello\n\n[00:00:06.500]  World';
    expect(buildSrt(text)).toBe('1\n00:00:05,000 --> 00:00:06,500\nHello\n\n2\n00:00:06,500 --> 00:00:08,500\nWorld\n');
    expect(buildVtt(text)).toBe('WEBVTT\n\n1\n00:00:05.000 --> 00:00:06.500\nHello\n\n2\n00:00:06.500 --> 00:00:08.500\nWorld\n');
  });

  it.each([
    ['a speaker line is left out', 'Anna:\n[00:00:01.000]  Hi there', [{ start: 1000, text: 'Hi there' }]],
    ['lines before the first timestamp are dropped', 'intro\n\n[00:00:01] a', [{ start: 1000, text: 'a' }]],
    ['a paragraph with line breaks is one cue', '[00:00:01] one\ntwo\n  three  ', [{ start: 1000, text: 'one two three' }]],
    ['a short word and a colon is a speaker line', '[00:00:01] one\nso:', [{ start: 1000, text: 'one' }]],
    ['a line with a bracket is kept', '[00:00:01] one\n[x]:', [{ start: 1000, text: 'one [x]:' }]],
    ['a timestamp without text gives no cue', '[00:00:01]\n\n[00:00:02] b', [{ start: 2000, text: 'b' }]],
    ['fields are not range-checked', '[01:75:99.001] late', [{ start: 3_600_000 + 75 * 60_000 + 99_000 + 1, text: 'late' }]],
    ['a one-digit fraction starts no cue', '[00:00:05.5] x', []],
    ['a space before the bracket starts no cue', ' [00:00:05] x', []],
  ])('%s', (_name, text, cues) => {
    expect(parseTimedCues(text)).toEqual(cues);
  });

  it.each([
    [0, 10_000, 7_000],
    [0, 3_000, 3_000],
    [5_000, 5_000, 6_000],
    [5_000, 4_000, 6_000],
    [5_000, undefined, 7_000],
  ])('a cue from %d before %s ends at %d', (start, next, end) => {
    expect(cueEnd(start, next)).toBe(end);
  });

  it('formats times with hours that are not wrapped', () => {
    expect(formatSrtTime(1001)).toBe('00:00:01,001');
    expect(formatVttTime(360_000_000 + 61_500)).toBe('100:01:01.500');
  });

  it('gives empty subtitles for a text whose timestamps start no cue', () => {
    const text = '[00:00:05.5] x';
    expect(HAS_TIMESTAMP.test(text)).toBe(true);
    expect(buildSrt(text)).toBe('');
    expect(buildVtt(text)).toBe('WEBVTT\n\n');
    expect(HAS_TIMESTAMP.test('no times here')).toBe(false);
  });

  it('keeps a cue text from breaking a player', () => {
    const text = '[00:00:01] a --> b ---> c & <i>d</i>';
    expect(buildSrt(text)).toBe('1\n00:00:01,000 --> 00:00:03,000\na -> b -> c & <i>d</i>\n');
    expect(buildVtt(text)).toBe('WEBVTT\n\n1\n00:00:01.000 --> 00:00:03.000\na -&gt; b -&gt; c &amp; &lt;i&gt;d&lt;/i&gt;\n');
  });
});
