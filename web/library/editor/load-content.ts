// The editor's document for a transcript, built from the same elements as its HTML but without parsing any:
// a long transcript loads several times faster this way. It is the document that the HTML parses into, down
// to the whitespace that an HTML reader collapses.
import type { JSONContent } from '@tiptap/core';

import type { TranscriptElement } from '../text/to-html';
import { DEFAULT_SPEAKER_NAME } from './nodes/speaker-label';

// What an HTML reader does to a text: line ends become line feeds and NUL characters go; then the editor's
// parser makes each run of HTML whitespace one space.
function collapsed(text: string): string {
  return text.replace(/\r\n?/g, '\n').replace(/\0/g, '').replace(/[ \t\r\n\f]+/g, ' ');
}

function textNode(text: string): JSONContent[] {
  return text === '' ? [] : [{ type: 'text', text }];
}

export function elementsToDocument(elements: readonly TranscriptElement[], audioUrl: string): JSONContent {
  const content = elements.map((element): JSONContent => {
    switch (element.kind) {
      case 'speaker':
        return { type: 'speakerLabel', attrs: { name: element.name || DEFAULT_SPEAKER_NAME, color: element.color } };
      case 'timed': {
        // After the chip the one space stays; the end of a block loses its whitespace.
        const words = element.words ? ` ${collapsed(element.words)}`.replace(/ $/, '') : '';
        const chip: JSONContent = { type: 'timestamp', attrs: { seconds: element.seconds, audioUrl } };
        return { type: 'paragraph', content: [chip, ...textNode(words)] };
      }
      case 'text': {
        const line = collapsed(element.line).replace(/^ /, '').replace(/ $/, '');
        return line === '' ? { type: 'paragraph' } : { type: 'paragraph', content: textNode(line) };
      }
    }
  });
  return { type: 'doc', content };
}
