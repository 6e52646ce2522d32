import { describe, expect, it } from 'vitest';

import { addPicked, DOCUMENT_RULES, MAX_ATTACHMENT_BYTES, SCREENSHOT_RULES, type AttachmentRules } from './attachments';

const file = (name: string, type: string, size = 1000) => ({ name, type, size });
const names = (files: ReadonlyArray<{ name: string }>) => files.map((f) => f.name);

describe('addPicked', () => {
  it.each<[string, AttachmentRules, ReturnType<typeof file>[], string[], boolean, boolean]>([
    ['an image of exactly 5 MiB', SCREENSHOT_RULES, [file('a.png', 'image/png', MAX_ATTACHMENT_BYTES)], ['a.png'], false, false],
    ['one byte more', SCREENSHOT_RULES, [file('a.png', 'image/png', MAX_ATTACHMENT_BYTES + 1)], [], false, true],
    ['a PDF among screenshots', SCREENSHOT_RULES, [file('a.pdf', 'application/pdf')], [], true, false],
    [
      'a wrong type and a large image in one pick',
      SCREENSHOT_RULES,
      [file('a.pdf', 'application/pdf'), file('b.png', 'image/png', MAX_ATTACHMENT_BYTES + 1), file('c.jpg', 'image/jpeg')],
      ['c.jpg'],
      true,
      true,
    ],
    [
      'documents for support',
      DOCUMENT_RULES,
      [
        file('a.pdf', 'application/pdf'),
        file('b.txt', 'text/plain'),
        file('c.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'),
      ],
      ['a.pdf', 'b.txt', 'c.docx'],
      false,
      false,
    ],
    ['an old Word file', DOCUMENT_RULES, [file('a.doc', 'application/msword')], ['a.doc'], false, false],
    ['an mp3 for support', DOCUMENT_RULES, [file('a.mp3', 'audio/mpeg')], [], true, false],
    ['a file of unknown type', DOCUMENT_RULES, [file('a', '')], [], true, false],
    ['five images: the first three, silently', SCREENSHOT_RULES, 'abcde'.split('').map((n) => file(n, 'image/png')), ['a', 'b', 'c'], false, false],
  ])('%s', (_name, rules, picked, kept, refusedType, refusedSize) => {
    const outcome = addPicked([], picked, rules);
    expect({ files: names(outcome.files), refusedType: outcome.refusedType, refusedSize: outcome.refusedSize }).toEqual({
      files: kept,
      refusedType,
      refusedSize,
    });
  });

  it('appends to what is attached and keeps the first three, the same file twice as well', () => {
    const same = file('same.png', 'image/png');
    const outcome = addPicked([file('one', 'image/png'), file('two', 'image/png')], [same, same, file('x', 'image/png')], SCREENSHOT_RULES);
    expect(names(outcome.files)).toEqual(['one', 'two', 'same.png']);
    expect(names(addPicked([same], [same], SCREENSHOT_RULES).files)).toEqual(['same.png', 'same.png']);
  });
});
