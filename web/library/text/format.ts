// The transcript text format's small pieces: its timestamp and speaker patterns, time labels, escaping, the
// status-screen test, and which transcripts carry speaker blocks.

/** A timestamp at the very start of a line, with the whitespace after it: hours, minutes, seconds, milliseconds. */
export const TIMESTAMP_LINE = /^\[(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?\]\s*/;

/** A bracketed timestamp anywhere in a line. */
export const TIMESTAMP_AT_LINE_START = /^\[\d{2}:\d{2}:\d{2}(?:\.\d{3})?\]/m;

/** A block that opens with a speaker line and holds the speaker's lines after it. */
export const SPEAKER_BLOCK = /^([^\n]{1,40}):\s*\n([\s\S]*)$/;

/** A block that is a speaker line alone; the next block holds the speaker's lines. */
export const BARE_SPEAKER_LINE = /^([^\n]{1,40}):\s*$/;

/** The texts with which the editor's status screens begin, as text or, for the failure screens, as HTML. */
export const STATUS_SCREEN_TEXTS = [
  'Ready for your next transcript',
  'Your transcription will appear here',
  'The file could not be uploaded',
  'Transcription Failed',
  'Upload Failed',
] as const;

/** Seconds from the digit fields of a timestamp; absent or empty milliseconds count as 0. */
export function timestampToSeconds(hours: string, minutes: string, seconds: string, millis?: string): number {
  const total = Number(hours) * 3_600_000 + Number(minutes) * 60_000 + Number(seconds) * 1_000 + Number(millis || 0);
  // One division of whole milliseconds gives the double nearest the decimal, so 1.001 stays 1.001.
  return total / 1000;
}

// Time labels are split into fields from whole milliseconds, so that a fraction such as .9996 carries into the
// seconds instead of giving a fourth millisecond digit.
function fields(seconds: number): { h: number; m: number; s: number; ms: number; total: number } {
  const total = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : 0;
  const wholeSeconds = Math.floor(total / 1000);
  return {
    h: Math.floor(wholeSeconds / 3600),
    m: Math.floor((wholeSeconds % 3600) / 60),
    s: wholeSeconds % 60,
    ms: total % 1000,
    total,
  };
}

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** hh:mm:ss; 100 hours and more give more hour digits. */
export function formatHms(seconds: number): string {
  const { h, m, s } = fields(seconds);
  return `${pad(h)}:${pad(m)}:${pad(s)}`;
}

/** hh:mm:ss.mmm, the form of the saved text. */
export function formatHmsMillis(seconds: number): string {
  const { ms } = fields(seconds);
  return `${formatHms(seconds)}.${pad(ms, 3)}`;
}

/** h:mm:ss from one hour on, else m:ss. */
export function formatClockTime(seconds: number): string {
  const { h, m, s } = fields(seconds);
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

/** Replaces the five characters that HTML gives a meaning; & first, so nothing is escaped twice. */
export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/** The name without its last extension; a dot in a folder name or at the very end is no extension. */
export function stripExtension(name: string): string {
  return name.replace(/\.[^./]+$/, '');
}

/** Whether a text (or HTML) is one of the editor's status screens rather than a transcript. */
export function isStatusScreenText(text: string): boolean {
  const plain = text.replace(/<[^>]*>/g, '').trim();
  return STATUS_SCREEN_TEXTS.some((start) => plain.startsWith(start));
}

/** What decides whether a transcript's speaker lines are read as speakers. */
export interface SpeakerBlockSource {
  raw_transcript_with_timestamps?: unknown;
  is_translation?: boolean | undefined;
  enable_diarization?: boolean | undefined;
}

/** Speaker detection ran on it (some segment has a speaker), or it is a translation of such a transcript. */
export function hasSpeakerBlocks(record: SpeakerBlockSource): boolean {
  const segments = record.raw_transcript_with_timestamps;
  const detected =
    Array.isArray(segments) &&
    segments.some((segment: unknown) => {
      if (typeof segment !== 'object' || segment === null) return false;
      const speaker = (segment as { speaker?: unknown }).speaker;
      return speaker !== undefined && speaker !== null;
    });
  return detected || (record.is_translation === true && record.enable_diarization === true);
}
