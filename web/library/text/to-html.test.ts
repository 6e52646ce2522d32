import { describe, expect, it } from 'vitest';

import { SPEAKER_COLOR_CLASSES } from './colors';
import { transcriptTextToHtml } from './to-html';

const [blue, amber] = SPEAKER_COLOR_CLASSES;
const label = (name: string, color: string) => `<div data-type="speaker-label" data-name="${name}" data-color="${color}"></div>`;
const chip = (seconds: string, url = '') => `<span data-type="timestamp" data-seconds="${seconds}" data-audio-url="${url}"></span>`;

describe('transcriptTextToHtml', () => {
  it.each<[string, string, boolean, string]>([
    ['an empty text', '', false, '<p></p>'],
    ['plain lines', 'one\ntwo\n\nthree', false, '<p>one</p><p>two</p><p>three</p>'],
    ['a timestamp line', '[00:01:02.500]   Hello  there ', false, `<p>${chip('62.5')} Hello  there</p>`],
    ['a timestamp without words', '[00:00:01]', false, `<p>${chip('1')}</p>`],
    ['a two-digit fraction stays text', '[00:00:01.50] Hi', false, '<p>[00:00:01.50] Hi</p>'],
    ['a space before the bracket stays text', ' [00:00:01] Hi', false, '<p> [00:00:01] Hi</p>'],
    ['markup is escaped', `<b>"x" & 'y'</b>`, false, '<p>&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;</p>'],
    ['speaker lines are text without speaker blocks', 'Anna:\nHi', false, '<p>Anna:</p><p>Hi</p>'],
    ['a speaker block', 'Anna:\n[00:00:01] Hi\n\nBob:\nHello', true, `${label('Anna', blue)}<p>${chip('1')} Hi</p>${label('Bob', amber)}<p>Hello</p>`],
    ['whitespace after the colon', '  Anna:  \nHi', true, `${label('Anna', blue)}<p>Hi</p>`],
    ['colours follow first appearance', 'Speaker 2:\na\n\nSpeaker 1:\nb\n\nSpeaker 2:\nc', true, `${label('Speaker 2', blue)}<p>a</p>${label('Speaker 1', amber)}<p>b</p>${label('Speaker 2', blue)}<p>c</p>`],
    ['a bare speaker line takes the next block', 'Anna:\n\n  Hi\nthere  ', true, `${label('Anna', blue)}<p>Hi</p><p>there</p>`],
    ['a bare speaker line before an empty block', 'Anna:\n\n\n\nHi', true, `${label('Anna', blue)}<p></p><p>Hi</p>`],
    ['a bare speaker line takes a speaker block whole', 'Anna:\n\nBob:\nHi', true, `${label('Anna', blue)}<p>Bob:</p><p>Hi</p>`],
    ['a bare speaker line at the end stays text', 'Hi\n\nAnna:', true, '<p>Hi</p><p>Anna:</p>'],
    ['a name of 40 characters', `${'x'.repeat(40)}:\nHi`, true, `${label('x'.repeat(40), blue)}<p>Hi</p>`],
    ['a name of 41 characters is text', `${'x'.repeat(41)}:\nHi`, true, `<p>${'x'.repeat(41)}:</p><p>Hi</p>`],
    ['a timed line ending in a colon is a speaker', '[00:00:01] Anna:\n\n[00:00:02] Hi', true, `${label('[00:00:01] Anna', blue)}<p>${chip('2')} Hi</p>`],
    ['names are escaped', '<i>A&B</i>:\nHi', true, `${label('&lt;i&gt;A&amp;B&lt;/i&gt;', blue)}<p>Hi</p>`],
    ['carriage returns make no blank line', 'Anna:\r\n\r\nHi', true, `${label('Anna', blue)}<p>Hi</p>`],
  ])('%s', (_name, text, speakers, html) => {
    expect(transcriptTextToHtml(text, '', speakers)).toBe(html);
  });

  it('puts the escaped audio URL on every timestamp', () => {
    expect(transcriptTextToHtml('[00:00:01] a\n[00:00:02] b', 'https://x/a.mp3?x=1&y="2"')).toBe(
      `<p>${chip('1', 'https://x/a.mp3?x=1&amp;y=&quot;2&quot;')} a</p><p>${chip('2', 'https://x/a.mp3?x=1&amp;y=&quot;2&quot;')} b</p>`,
    );
  });
});
