// Transcript text into what the editor loads: speaker labels, timestamp paragraphs and text paragraphs, as the
// editor's HTML (the form that the load compares) and as the same elements for a document built without HTML.
import { speakerColorByIndex } from './colors';
import { BARE_SPEAKER_LINE, escapeHtml, SPEAKER_BLOCK, TIMESTAMP_LINE, timestampToSeconds } from './format';

/** One element of the editor's content. */
export type TranscriptElement =
  | { kind: 'speaker'; name: string; color: string }
  | { kind: 'timed'; seconds: number; words: string }
  | { kind: 'text'; line: string };

/** The elements of a transcript text; speaker lines are read only with `speakerBlocks` on. */
export function transcriptElements(text: string, speakerBlocks = false): TranscriptElement[] {
  const colors = new Map<string, string>();
  const out: TranscriptElement[] = [];

  const label = (rawName: string) => {
    const name = rawName.trim();
    let color = colors.get(name);
    if (color === undefined) {
      color = speakerColorByIndex(colors.size);
      colors.set(name, color);
    }
    out.push({ kind: 'speaker', name, color });
  };

  const lines = (chunk: string) => {
    for (const line of chunk.split('\n')) {
      const match = TIMESTAMP_LINE.exec(line);
      if (!match) {
        out.push({ kind: 'text', line });
        continue;
      }
      const seconds = timestampToSeconds(match[1] as string, match[2] as string, match[3] as string, match[4]);
      out.push({ kind: 'timed', seconds, words: line.slice(match[0].length).trim() });
    }
  };

  const blocks = text.split('\n\n');
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i] as string;
    if (speakerBlocks) {
      const trimmed = block.trim();
      const speaker = SPEAKER_BLOCK.exec(trimmed);
      if (speaker) {
        label(speaker[1] as string);
        const rest = speaker[2] as string;
        if (rest.trim() !== '') lines(rest);
        continue;
      }
      const bare = BARE_SPEAKER_LINE.exec(trimmed);
      if (bare && i + 1 < blocks.length) {
        label(bare[1] as string);
        lines((blocks[i + 1] as string).trim());
        i++;
        continue;
      }
    }
    lines(block);
  }
  return out;
}

/** The elements as the editor's HTML, every value escaped. */
export function elementsToHtml(elements: readonly TranscriptElement[], audioUrl = ''): string {
  const url = escapeHtml(audioUrl);
  return elements
    .map((element) => {
      switch (element.kind) {
        case 'speaker':
          return `<div data-type="speaker-label" data-name="${escapeHtml(element.name)}" data-color="${escapeHtml(element.color)}"></div>`;
        case 'timed': {
          const chip = `<span data-type="timestamp" data-seconds="${String(element.seconds)}" data-audio-url="${url}"></span>`;
          return `<p>${chip}${element.words ? ` ${escapeHtml(element.words)}` : ''}</p>`;
        }
        case 'text':
          return `<p>${escapeHtml(element.line)}</p>`;
      }
    })
    .join('');
}

/**
 * The same text, audio URL and flag always give the same HTML. With `speakerBlocks` off, speaker lines are
 * ordinary text; every text goes through escapeHtml, so nothing in a transcript is ever taken as markup.
 */
export function transcriptTextToHtml(text: string, audioUrl = '', speakerBlocks = false): string {
  return elementsToHtml(transcriptElements(text, speakerBlocks), audioUrl);
}
