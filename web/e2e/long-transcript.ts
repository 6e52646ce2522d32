// A long timed transcript with speakers, as the service writes one: for the editor's benchmark.
const WORDS = 'so we looked at the numbers again and the second quarter came out better than anyone had expected really'.split(' ');

export interface LongTranscript {
  text: string;
  segments: Array<{ start: number; end: number; text: string; speaker: number }>;
  /** Hours. */
  duration: number;
}

const two = (n: number) => String(n).padStart(2, '0');
const stamp = (seconds: number) =>
  `[${two(Math.floor(seconds / 3600))}:${two(Math.floor((seconds % 3600) / 60))}:${two(Math.floor(seconds % 60))}.${String(Math.round((seconds % 1) * 1000)).padStart(3, '0')}]`;

/** `count` segments of about a second each, the speaker changing every seventh segment among three. */
export function longTranscript(count: number): LongTranscript {
  const segments: LongTranscript['segments'] = [];
  const blocks: string[] = [];
  let speaker = -1;
  for (let i = 0; i < count; i++) {
    const start = i * 1.04;
    const words = Array.from({ length: 9 + (i % 5) }, (_, k) => WORDS[(i * 7 + k) % WORDS.length]).join(' ');
    const text = `${words.charAt(0).toUpperCase()}${words.slice(1)}.`;
    const next = Math.floor(i / 7) % 3;
    const line = `${stamp(start)}  ${text}`;
    blocks.push(next !== speaker ? `Speaker ${next + 1}:\n${line}` : line);
    speaker = next;
    segments.push({ start, end: start + 1, text, speaker: next });
  }
  return { text: blocks.join('\n\n'), segments, duration: (count * 1.04) / 3600 };
}
