// Transcript text into the HTML that the editor loads: speaker labels, timestamp paragraphs and text paragraphs.
import { speakerColorByIndex } from './colors';
import { BARE_SPEAKER_LINE, escapeHtml, SPEAKER_BLOCK, TIMESTAMP_LINE, timestampToSeconds } from './format';

/**
 * The same text, audio URL and flag always give the same HTML. With `speakerBlocks` off, speaker lines are
 * ordinary text; every text goes through escapeHtml, so nothing in a transcript is ever taken as markup.
 */
export function transcriptTextToHtml(text: string, audioUrl = '', speakerBlocks = false): string {
  const colors = new Map<string, string>();
  const out: string[] = [];
  const url = escapeHtml(audioUrl);

  const label = (rawName: string) => {
    const name = rawName.trim();
    let color = colors.get(name);
    if (color === undefined) {
      color = speakerColorByIndex(colors.size);
      colors.set(name, color);
    }
    out.push(`<div data-type="speaker-label" data-name="${escapeHtml(name)}" data-color="${escapeHtml(color)}"></div>`);
  };

  const lines = (chunk: string) => {
    for (const line of chunk.split('\n')) {
      const match = TIMESTAMP_LINE.exec(line);
      if (!match) {
        out.push(`<p>${escapeHtml(line)}</p>`);
        continue;
      }
      const seconds = timestampToSeconds(match[1] as string, match[2] as string, match[3] as string, match[4]);
      const words = line.slice(match[0].length).trim();
      const chip = `<span data-type="timestamp" data-seconds="${String(seconds)}" data-audio-url="${url}"></span>`;
      out.push(`<p>${chip}${words ? ` ${escapeHtml(words)}` : ''}</p>`);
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
  return out.join('');
}
