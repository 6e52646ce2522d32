// What a service row, a record of the local audio cache or a local MP3 becomes in the recordings list: which rows
// are listed, when a row counts as failed and with which text, how long its audio stays playable, and how names
// and durations are shown.
import type { Recording } from '../../capture/types';
import type { LocalRecordingStatus } from '../../capture/upload';
import { formatDurationHours, type RecordingListEntry, type SelectedTranscript, type TranscriptRecord } from '../../shell/store';

export { formatDurationHours };

/** A transcript record as the service sends it: every field may be absent or null. */
export type TranscriptRow = { [K in keyof TranscriptRecord]?: TranscriptRecord[K] | null | undefined };

export type { Recording } from '../../capture/types';
export type { LocalRecordingStatus } from '../../capture/upload';

/** What the local audio cache keeps beside the audio: enough to create the transcript record later. */
export interface AudioBlobMetadata {
  filename?: string;
  /** Hours. */
  duration?: number;
  /** ISO 8601. */
  recordedAt?: string;
  language?: string;
  output_format?: string;
  enable_diarization?: boolean;
}

export const AUDIO_PLAYABLE_MS = 7 * 24 * 3_600_000;
export const STALE_TRANSCRIPTION_MS = 3_600_000;
export const PENDING_UPLOAD_HIDE_MS = 2 * 3_600_000;
/** A 64 kbit/s MP3. */
export const BYTES_PER_SECOND = 8_000;

export const UPLOAD_OUTCOME_MESSAGES: Readonly<Record<string, string>> = {
  cancelled: 'Upload cancelled',
  page_closed: 'Upload stopped before it finished',
  upload_failed_presign: 'Upload could not start',
  upload_failed_storage: 'The file did not reach our servers',
};
export const UPLOAD_OUTCOME_DEFAULT = 'Upload did not finish';

export const TEXT_NOT_ENOUGH_TIME = 'Not enough transcription time';
export const TEXT_NO_SPEECH = 'AI model could not recognize speech in this file';
export const TEXT_TRANSCRIPTION_FAILED = 'Transcription failed. Please retry.';
export const TEXT_NOT_UPLOADED_OFFLINE = 'Not uploaded yet (offline)';
export const TEXT_SAVED_LOCALLY = 'Saved locally';
export const TEXT_UPLOAD_FAILED = 'Upload failed';

/**
 * Milliseconds since 1970 of a date text, or NaN when there is none or it does not parse. Every age test below
 * is written so that NaN answers "no": an unreadable date never expires audio, never makes a row stale and never
 * makes one young.
 */
export function timeOf(text: string | null | undefined): number {
  return text ? Date.parse(text) : Number.NaN;
}

function olderThan(text: string | null | undefined, ms: number, now: number): boolean {
  return now - timeOf(text) > ms;
}

function youngerThan(text: string | null | undefined, ms: number, now: number): boolean {
  return now - timeOf(text) < ms;
}

/** Whether a transcript text is one of the markers that the service writes for a transcription that failed. */
export function isFailedTranscriptText(text: string | null | undefined): boolean {
  if (typeof text !== 'string') return false;
  return text === '[Transcription failed]' || text.startsWith('Our AI model could not recognize') || text.startsWith('<h2');
}

function indexNumber(index: number | string | null | undefined): number {
  if (index === null || index === undefined || index === '') return 0;
  return Number(index);
}

/** Meeting.mp3 with index 3 is Meeting (3).mp3; an index of at most 1 leaves the name as it is. */
export function formatIndexedName(name: string, index: number | string | null | undefined): string {
  const n = indexNumber(index);
  if (!(n > 1)) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot === -1 ? name : name.slice(0, dot);
  const extension = dot === -1 ? '' : name.slice(dot);
  return `${stem} (${n})${extension}`;
}

/** Takes the " (n)" that stands before the last extension, or at the end, out of a name. */
export function stripNameIndex(name: string): string {
  return name.replace(/ \(\d+\)(?=\.[^.]*$|$)/, '');
}

function withoutLastExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? name : name.slice(0, dot);
}

/** What of a list entry's name a local file must match: the name without its last extension. */
export function entryNameStem(entryName: string): string {
  return withoutLastExtension(entryName);
}

/** A local file's name without the folder's collision suffix (_2, _3, ...) and its extension. */
export function localFileStem(fileName: string): string {
  return withoutLastExtension(fileName.replace(/_\d+\.[^.]*$/, ''));
}

/**
 * Whether a local file belongs to a list entry by name: the same name, or the same stem once the folder's
 * collision suffix (_2, _3, ...) and the extensions are set aside.
 */
export function matchesLocalFileName(entryName: string, fileName: string): boolean {
  return entryName === fileName || entryNameStem(entryName) === localFileStem(fileName);
}

/** The list entry of one service row. */
export function toListEntry(row: TranscriptRow, now: number): RecordingListEntry {
  const text = row.transcript_text ?? undefined;
  const marker = isFailedTranscriptText(text);
  const hasText = Boolean(text) && !marker;
  const audioExpired = olderThan(row.created_at, AUDIO_PLAYABLE_MS, now);
  const pendingUpload = row.status === 'pending_upload';
  const failed = row.status === 'failed';
  const stale = row.status === 'transcribing' && !text && olderThan(row.created_at, STALE_TRANSCRIPTION_MS, now);
  const balanceFailure = (failed || stale) && (row.error_message ?? '').includes('Insufficient transcription time');

  const name = row.filename || 'Untitled';
  const hours = row.duration ?? 0;
  const entry: RecordingListEntry = {
    id: row.id ?? undefined,
    name,
    displayName: formatIndexedName(name, row.name_index),
    duration: formatDurationHours(hours),
    duration_hours: hours,
    hasTranscript: hasText,
    isFailed: pendingUpload || marker || failed || stale,
    isBalanceError: balanceFailure,
  };
  const index = indexNumber(row.name_index);
  if (row.name_index !== null && row.name_index !== undefined && !Number.isNaN(index)) entry.nameIndex = index;
  if (text !== undefined) entry.transcriptText = text;
  if (row.audio_url && !audioExpired) entry.audio_url = row.audio_url;
  if (row.original_file_url) entry.original_file_url = row.original_file_url;
  if (row.created_at) entry.created_at = row.created_at;
  if (row.language) entry.language = row.language;
  if (row.output_format) entry.output_format = row.output_format;
  if (typeof row.enable_diarization === 'boolean') entry.enable_diarization = row.enable_diarization;
  if (row.raw_transcript_with_timestamps != null) entry.raw_transcript_with_timestamps = row.raw_transcript_with_timestamps;

  if (pendingUpload) entry.errorMessage = UPLOAD_OUTCOME_MESSAGES[row.error_code ?? ''] ?? UPLOAD_OUTCOME_DEFAULT;
  else if (balanceFailure) entry.errorMessage = TEXT_NOT_ENOUGH_TIME;
  else if (marker) entry.errorMessage = TEXT_NO_SPEECH;
  else if (failed || stale) entry.errorMessage = TEXT_TRANSCRIPTION_FAILED;
  return entry;
}

/** Whether a mapped service row is shown in the list. */
export function isListedRow(row: TranscriptRow, entry: RecordingListEntry, fileQueueCount: number, now: number): boolean {
  if (row.is_translation === true) return false;
  // A capture or upload view is still working on it.
  if (fileQueueCount > 0 && row.status === 'pending_upload' && youngerThan(row.created_at, PENDING_UPLOAD_HIDE_MS, now)) return false;
  if (!entry.audio_url && !entry.hasTranscript && row.status !== 'pending_upload') return false;
  return true;
}

/** The entry of audio that an earlier version kept in the browser and never sent. */
export function toCachedAudioEntry(key: string, metadata: AudioBlobMetadata): RecordingListEntry {
  const hours = metadata.duration ?? 0;
  const entry: RecordingListEntry = {
    id: key,
    name: metadata.filename,
    duration: formatDurationHours(hours),
    duration_hours: hours,
    hasTranscript: false,
    created_at: metadata.recordedAt,
    language: metadata.language,
    output_format: metadata.output_format,
    enable_diarization: metadata.enable_diarization,
    status: 'pending_upload',
    errorMessage: TEXT_NOT_UPLOADED_OFFLINE,
    isFailed: true,
    canRetry: true,
    isVirtual: true,
  };
  return entry;
}

/** The normal form names the entry after the recording's original name; the offline fallback by its file. */
export type DiskEntryForm = 'normal' | 'fallback';

/** The entry of a local MP3 that has a local status other than "uploaded". */
export function toDiskEntry(file: Recording, status: LocalRecordingStatus, form: DiskEntryForm): RecordingListEntry {
  const seconds = status.durationSeconds ?? Math.floor(file.size / BYTES_PER_SECOND);
  const hours = seconds / 3600;
  const savedLocally = status.status === 'saved_locally';
  return {
    id: file.filename,
    name: form === 'normal' ? (status.originalFilename ?? file.filename) : file.filename,
    duration: formatDurationHours(hours),
    duration_hours: hours,
    hasTranscript: false,
    created_at: file.created_at,
    language: status.language ?? 'auto',
    output_format: status.outputFormat ?? 'plain',
    enable_diarization: status.enableDiarization ?? false,
    status: 'pending_upload',
    errorMessage: savedLocally ? TEXT_SAVED_LOCALLY : TEXT_UPLOAD_FAILED,
    isFailed: !savedLocally,
    canRetry: true,
    isVirtual: true,
    localFilePath: file.local_path,
  };
}

/** What the list hands to setSelectedTranscript when it opens an entry. */
export function toSelectedTranscript(entry: RecordingListEntry): SelectedTranscript {
  const selected: SelectedTranscript = {
    id: entry.id ?? '',
    transcript_text: entry.transcriptText ?? '',
    duration: entry.duration_hours ?? 0,
    isFailed: entry.isFailed ?? false,
    status: entry.isFailed ? 'failed' : 'completed',
  };
  if (entry.name !== undefined) selected.filename = entry.name;
  if (entry.audio_url !== undefined) selected.audio_url = entry.audio_url;
  if (entry.language !== undefined) selected.language = entry.language;
  if (entry.created_at !== undefined) selected.created_at = entry.created_at;
  if (entry.raw_transcript_with_timestamps !== undefined) selected.raw_transcript_with_timestamps = entry.raw_transcript_with_timestamps;
  if (entry.errorMessage !== undefined) selected.errorMessage = entry.errorMessage;
  return selected;
}
