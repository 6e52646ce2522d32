// SubRip and WebVTT subtitles from transcript text: one cue per timestamp line, speaker lines left out.

/** A cue: its start in whole milliseconds and one line of text. */
export interface Cue {
  start: number;
  text: string;
}

export const MAX_CUE_SECONDS = 7;
export const MIN_CUE_SECONDS = 1;
const LAST_CUE_SECONDS = 2;

/** Whether a text holds any timestamp at all, the test before a subtitle export. */
export const HAS_TIMESTAMP = /\[\d{2}:\d{2}:\d{2}(?:\.\d+)?\]/;

const CUE_START = /^\[(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?\]\s*/;

/** A name and a colon on a line of its own (no "[" in the name): a speaker line, never subtitle text. */
export const SPEAKER_LINE_PATTERN = /^[^[\n]{1,80}:\s*$/;

export function parseTimedCues(text: string): Cue[] {
  const cues: Cue[] = [];
  let start: number | null = null;
  let pieces: string[] = [];
  const close = () => {
    const joined = pieces.join(' ').trim();
    if (start !== null && joined !== '') cues.push({ start, text: joined });
    start = null;
    pieces = [];
  };
  for (const line of text.split('\n')) {
    const match = CUE_START.exec(line);
    if (match) {
      close();
      start =
        Number(match[1]) * 3_600_000 + Number(match[2]) * 60_000 + Number(match[3]) * 1_000 + Number(match[4] ?? 0);
      const first = line.slice(match[0].length).trim();
      if (first) pieces.push(first);
      continue;
    }
    const trimmed = line.trim();
    if (trimmed && start !== null && !SPEAKER_LINE_PATTERN.test(trimmed)) pieces.push(trimmed);
  }
  close();
  return cues;
}

/** A cue lasts until the next one starts, at most 7 s (2 s for the last), and at least 1 s. */
export function cueEnd(start: number, nextStart: number | undefined): number {
  const candidate = nextStart ?? start + LAST_CUE_SECONDS * 1000;
  const end = Math.min(candidate, start + MAX_CUE_SECONDS * 1000);
  return end > start ? end : start + MIN_CUE_SECONDS * 1000;
}

function formatTime(ms: number, separator: ',' | '.'): string {
  const total = Math.max(0, Math.round(ms));
  const hours = Math.floor(total / 3_600_000);
  const minutes = Math.floor((total % 3_600_000) / 60_000);
  const seconds = Math.floor((total % 60_000) / 1000);
  const pad = (value: number, width = 2) => String(value).padStart(width, '0');
  return `${pad(hours)}:${pad(minutes)}:${pad(seconds)}${separator}${pad(total % 1000, 3)}`;
}

export const formatSrtTime = (ms: number) => formatTime(ms, ',');
export const formatVttTime = (ms: number) => formatTime(ms, '.');

// A cue's text that reads as a timing line would end the cue in every player.
const ARROW = /-{2,}>/g;

function blocks(cues: Cue[], time: (ms: number) => string, cueText: (text: string) => string): string {
  return cues
    .map((cue, i) => `${i + 1}\n${time(cue.start)} --> ${time(cueEnd(cue.start, cues[i + 1]?.start))}\n${cueText(cue.text)}\n`)
    .join('\n');
}

export function buildSrt(text: string): string {
  return blocks(parseTimedCues(text), formatSrtTime, (cue) => cue.replace(ARROW, '->'));
}

export function buildVtt(text: string): string {
  const escape = (cue: string) => cue.replace(ARROW, '->').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return `WEBVTT\n\n${blocks(parseTimedCues(text), formatVttTime, escape)}`;
}
