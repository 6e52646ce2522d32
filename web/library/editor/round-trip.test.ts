import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';

import { SPEAKER_COLOR_CLASSES } from '../text/colors';
import { editorToTranscriptText, serializeClipboardText } from '../text/from-document';
import { mergeShortLines, shiftTrailingShortWordsInLines } from '../text/segments';
import { elementsToHtml, transcriptElements, transcriptTextToHtml } from '../text/to-html';
import { transcriptExtensions } from './extensions';
import { elementsToDocument } from './load-content';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

function editorWith(html: string): Editor {
  editor?.destroy();
  editor = new Editor({ extensions: transcriptExtensions(), content: html });
  return editor;
}

// The editor's load and its save: the line passes, the HTML, the document, and the normal form.
function throughEditor(text: string, speakers = false): string {
  const html = transcriptTextToHtml(mergeShortLines(shiftTrailingShortWordsInLines(text)), 'https://audio/x.mp3', speakers);
  return editorToTranscriptText(editorWith(html));
}

describe('a load and a save', () => {
  it.each<[string, string, boolean, string]>([
    ['an empty text', '', false, ''],
    ['the example', 'Anna:\n[00:00:01.000]  Hello there.\n\n[00:00:04.250]  Welcome back.', true, 'Anna:\n[00:00:01.000]  Hello there.\n\n[00:00:04.250]  Welcome back.'],
    ['timestamps gain milliseconds and carry', '[00:75:99] Late line here.', false, '[01:16:39.000]  Late line here.'],
    ['a timestamp without words', '[00:00:05]', false, '[00:00:05.000]'],
    ['HTML characters come back as text', `[00:00:01] <b>Tom</b> & "Jerry" 'x'`, false, `[00:00:01.000]  <b>Tom</b> & "Jerry" 'x'`],
    ['single line feeds become blank lines', 'one\ntwo\n\n\n\nthree', false, 'one\n\ntwo\n\nthree'],
    ['whitespace inside a line collapses', '  a \t b  ', false, 'a b'],
    ['a speaker line with a blank line after it', 'Anna: \n\nHello there, how are you?', true, 'Anna:\nHello there, how are you?'],
    ['speaker lines are text without speaker blocks', 'Anna:\nHello there, how are you?', false, 'Anna:\n\nHello there, how are you?'],
    ['two labels in a row', 'Anna:\n\nBob:\n\nHi there, everyone here.', true, 'Anna:\nBob:\n\nHi there, everyone here.'],
    ['a short line absorbs the next', '[00:00:01.000] Yes\n[00:00:02.000] I think so.', false, '[00:00:01.000]  Yes I think so.'],
    ['a timed line ending in a colon reads as a speaker', '[00:00:01] The speakers are:\n\n[00:00:02] Good morning to you.', true, '[00:00:01] The speakers are:\n[00:00:02.000]  Good morning to you.'],
    ['carriage returns vanish as whitespace', 'Anna:\r\n[00:00:01] Hi there, good morning.\r\nBob: ok', true, 'Anna:\n[00:00:01.000]  Hi there, good morning.\n\nBob: ok'],
  ])('%s', (_name, text, speakers, written) => {
    expect(throughEditor(text, speakers)).toBe(written);
  });

  it('keeps every three-digit time through a load and a save', () => {
    const text = ['[00:00:00.001]  a b c d e f g h i j k.', '[01:59:59.999]  l m n o p q r s t u v.', '[02:30:00.500]  w x y z done here.'].join('\n\n');
    expect(throughEditor(text)).toBe(text);
    // A second load of the written form writes the same text.
    expect(throughEditor(throughEditor(text))).toBe(text);
  });

  it('reads its own HTML into nodes with their attributes', () => {
    const html = transcriptTextToHtml('Anna:\n[00:01:02.500] Hi', 'u', true);
    const doc = editorWith(html).getJSON();
    expect(doc.content?.[0]).toEqual({ type: 'speakerLabel', attrs: { name: 'Anna', color: SPEAKER_COLOR_CLASSES[0] } });
    expect(doc.content?.[1]?.content?.[0]).toEqual({ type: 'timestamp', attrs: { seconds: 62.5, audioUrl: 'u' } });
  });

  it('names and colours labels that come without them, and takes only palette colours', () => {
    const doc = editorWith(
      '<div data-type="speaker-label" data-name=""></div>' +
        '<div data-type="speaker-label" data-name="Speaker 3"></div>' +
        '<div data-type="speaker-label" data-name="Anna" data-color="fixed inset-0 z-50 bg-red-500"></div>',
    ).getJSON();
    expect(doc.content?.map((node) => node.attrs)).toEqual([
      { name: 'Speaker 1', color: SPEAKER_COLOR_CLASSES[0] },
      { name: 'Speaker 3', color: SPEAKER_COLOR_CLASSES[2] },
      { name: 'Anna', color: SPEAKER_COLOR_CLASSES[0] },
    ]);
    expect(editorToTranscriptText(editor as Editor)).toBe('Speaker 1:\nSpeaker 3:\nAnna:');
  });

  it('writes paragraphs inside lists and quotes, but not headings, code or marks', () => {
    const ed = editorWith('<h2>Title</h2><ul><li><p>item <strong>one</strong></p></li></ul><blockquote><p>quoted<br>two</p></blockquote><pre><code>code</code></pre>');
    expect(editorToTranscriptText(ed)).toBe('item one\n\nquoted\ntwo');
  });
});

describe('the clipboard text', () => {
  const html = transcriptTextToHtml('Anna:\n[00:00:01.000]  Hello there.\n\n[00:01:02.500] Second line.', 'u', true);

  it.each<[string, (ed: Editor) => [number, number], string]>([
    ['everything', (ed) => [0, ed.state.doc.content.size], 'Anna:\n[00:00:01] Hello there.\n\n[00:01:02] Second line.'],
    ['a label and its paragraph', (ed) => [0, ed.state.doc.child(0).nodeSize + ed.state.doc.child(1).nodeSize], 'Anna:\n[00:00:01] Hello there.'],
    ['a lone timestamp chip', (ed) => chipRange(ed), ''],
    ['words inside a line', (ed) => wordRange(ed, 'there'), 'there'],
  ])('of %s', (_name, range, expected) => {
    const ed = editorWith(html);
    const [from, to] = range(ed);
    expect(serializeClipboardText(ed.state.doc.slice(from, to))).toBe(expected);
  });

  it('writes headings and code blocks too', () => {
    const ed = editorWith('<h2>Title</h2><pre><code>x</code></pre>');
    expect(serializeClipboardText(ed.state.doc.slice(0, ed.state.doc.content.size))).toBe('Title\n\nx');
  });
});

function chipRange(ed: Editor): [number, number] {
  let at = -1;
  ed.state.doc.descendants((node, pos) => {
    if (at < 0 && node.type.name === 'timestamp') at = pos;
  });
  return [at, at + 1];
}

function wordRange(ed: Editor, word: string): [number, number] {
  let found: [number, number] = [0, 0];
  ed.state.doc.descendants((node, pos) => {
    const index = node.isText ? (node.text ?? '').indexOf(word) : -1;
    if (index >= 0) found = [pos + index, pos + index + word.length];
  });
  return found;
}

describe('the document built without HTML', () => {
  const texts: Array<[string, boolean]> = [
    ['', false],
    ['Anna:\n[00:00:01.000]  Hello there.\n\n[00:00:04.250]  Welcome back.', true],
    ['  a \t b  \n\n\n\nc\r\nd\re\u000c\u0000f\u00a0 g\u00a0', false],
    ['[00:00:01]\n[00:00:02] \u00a0x\u00a0\n[00:00:03] y \u0000\n[00:00:04]\u0000', false],
    ['   :\nHi\n\n<b>&amp;</b>:\n\n x \n\nAnna:', true],
    ['Speaker 2:\na\n\nSpeaker 1:\nb\n\n\nSpeaker 2:\nc\n\n\n', true],
    ['[00:75:99] late\n\n [00:00:01] spaced\n\n[00:00:01.50] fraction', false],
  ];

  it.each(texts)('is the document that the HTML of %j parses into', (text, speakers) => {
    const elements = transcriptElements(text, speakers);
    const viaHtml = editorWith(elementsToHtml(elements, 'https://a/x.mp3?q=1&r=2')).state.doc;
    const built = editorWith('').schema.nodeFromJSON(elementsToDocument(elements, 'https://a/x.mp3?q=1&r=2'));
    expect(built.toJSON()).toEqual(viaHtml.toJSON());
  });
});
