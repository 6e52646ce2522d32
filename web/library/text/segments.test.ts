import { describe, expect, it } from 'vitest';

import {
  mergeShortLines,
  mergeShortSegments,
  shiftTrailingShortWords,
  shiftTrailingShortWordsInLines,
  type TranscriptSegment,
} from './segments';

// Segments one second each, speaker 0 unless a number is given after the text.
function segs(...items: Array<string | [string, number | null | undefined]>): TranscriptSegment[] {
  return items.map((item, i) => {
    const [text, speaker] = typeof item === 'string' ? [item, 0] : item;
    return { start: i, end: i + 1, text, speaker };
  });
}
const texts = (list: TranscriptSegment[]) => list.map((segment) => segment.text);

describe('shiftTrailingShortWords', () => {
  it.each<[string, TranscriptSegment[], string[]]>([
    ['a short last word moves on', segs('I went to a', 'store today.'), ['I went to', 'a store today.']],
    ['the word keeps its comma', segs('we saw a,', 'dog'), ['we saw', 'a, dog']],
    ['a full stop keeps it', segs('I saw it.', 'ok then'), ['I saw it.', 'ok then']],
    ['a one-word segment keeps it', segs('so', 'we went'), ['so', 'we went']],
    ['a word of three letters stays', segs('I saw the', 'dog'), ['I saw the', 'dog']],
    ['another speaker keeps it', segs(['I went to a', 0], ['store', 1]), ['I went to a', 'store']],
    ['the last segment gives nothing', segs('done here.', 'and so on'), ['done here.', 'and so on']],
    ['each pair sees the one before', segs('we go to a', 'big is', 'end'), ['we go to', 'a big', 'is end']],
    ['absent and null are one speaker', segs(['I went to a', undefined], ['store', null]), ['I went to', 'a store']],
  ])('%s', (_name, input, expected) => {
    const before = structuredClone(input);
    const output = shiftTrailingShortWords(input);
    expect(texts(output)).toEqual(expected);
    expect(output.map((s) => [s.start, s.end])).toEqual(input.map((s) => [s.start, s.end]));
    expect(input).toEqual(before);
  });

  it('passes an absent or empty list through', () => {
    expect(shiftTrailingShortWords(undefined)).toBeUndefined();
    expect(shiftTrailingShortWords([])).toEqual([]);
  });
});

describe('mergeShortSegments', () => {
  it.each<[string, TranscriptSegment[], Array<[string, number, number]>]>([
    ['a short start takes the next one', segs('Yes', 'I think so.'), [['Yes I think so.', 0, 2]]],
    ['twelve characters are not short', segs('abcdefghijkl', 'more words here.'), [['abcdefghijkl', 0, 1], ['more words here.', 1, 2]]],
    ['end punctuation finishes it', segs('Okay.', 'sure thing here.'), [['Okay.', 0, 1], ['sure thing here.', 1, 2]]],
    ['speakers never join', segs(['Yes', 0], ['ok', 1]), [['Yes', 0, 1], ['ok', 1, 2]]],
    ['a short last one joins back', segs('This is done.', 'ok'), [['This is done. ok', 0, 2]]],
    ['a joined one stays open', segs('So', 'um', 'I think it works.'), [['So um I think it works.', 0, 3]]],
    ['an empty text is short', segs('', 'and then we left.'), [['and then we left.', 0, 2]]],
  ])('%s', (_name, input, expected) => {
    expect(mergeShortSegments(input).map((s) => [s.text, s.start, s.end])).toEqual(expected);
  });
});

describe('the line forms', () => {
  it.each([
    ['a short last word moves on', '[00:00:01.000] I went to a\n[00:00:02.000] store today.', '[00:00:01.000] I went to\n[00:00:02.000] a store today.'],
    ['blank lines do not part the lines', '[00:00:01] I went to a\n\n[00:00:02] store', '[00:00:01] I went to\n\n[00:00:02] a store'],
    ['a speaker line parts them', '[00:00:01] I went to a\nAnna:\n[00:00:02] store', '[00:00:01] I went to a\nAnna:\n[00:00:02] store'],
    ['a line of spaces parts them', '[00:00:01] I went to a\n   \n[00:00:02] store', '[00:00:01] I went to a\n   \n[00:00:02] store'],
    ['timestamp lines come back trimmed', '  [00:00:01]   hello world  \n\n  plain  ', '[00:00:01]   hello world\n\n  plain  '],
    ['a two-digit fraction is no timestamp', '[00:00:01.50] I went to a\n[00:00:02] store', '[00:00:01.50] I went to a\n[00:00:02] store'],
  ])('shift: %s', (_name, input, expected) => {
    expect(shiftTrailingShortWordsInLines(input)).toBe(expected);
  });

  it.each([
    ['a short line takes the next one', '[00:00:01.000] Yes\n\n[00:00:02.000] I think so.', '[00:00:01.000] Yes I think so.'],
    ['an empty line takes the words straight after its bracket', '[00:00:01]\n[00:00:02] words here', '[00:00:01]words here'],
    ['a speaker line parts them', '[00:00:01] Yes\nAnna:\n[00:00:02] I think', '[00:00:01] Yes\nAnna:\n[00:00:02] I think'],
    ['a short last line stays', '[00:00:01] This is finished.\n[00:00:02] ok', '[00:00:01] This is finished.\n[00:00:02] ok'],
    ['a joined line stays open', '[00:00:01] So\n[00:00:02] um\n\n[00:00:03] I think it works.\n\n[00:00:04] Yes.', '[00:00:01] So um I think it works.\n\n[00:00:04] Yes.'],
    ['plain text is left alone', 'hello\n\n\nworld  \n', 'hello\n\n\nworld  \n'],
    ['speaker blocks keep their lines', 'Anna:\n[00:00:01] Hi\n\nBob:\n[00:00:02] Hello there, Anna.', 'Anna:\n[00:00:01] Hi\n\nBob:\n[00:00:02] Hello there, Anna.'],
  ])('merge: %s', (_name, input, expected) => {
    expect(mergeShortLines(input)).toBe(expected);
  });

  it('move one short word per load, so a saved text loses the next one at the following load', () => {
    const load = (text: string) => mergeShortLines(shiftTrailingShortWordsInLines(text));
    const once = load('[00:00:01] we walked to a b\n[00:00:02] c d e f g h i j');
    expect(once).toBe('[00:00:01] we walked to a\n[00:00:02] b c d e f g h i j');
    expect(load(once)).toBe('[00:00:01] we walked to\n[00:00:02] a b c d e f g h i j');
  });
});
