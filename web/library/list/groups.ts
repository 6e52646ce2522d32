// The list's date groups, and what one row is given of its entry: its status, its badge and which retry it offers.
import type { RecordingListEntry } from '../../shell/store';
import { isFailedTranscriptText, timeOf } from './entries';

export interface RecordingGroup {
  label: string;
  recordings: RecordingListEntry[];
}

export const TODAY = 'today';
export const THIS_MONTH = 'this-month';

export function monthKey(date: Date): string {
  return `month-${date.getFullYear()}-${date.getMonth()}`;
}

// An entry without a readable date counts as made now, like one without a date at all.
function createdAt(entry: RecordingListEntry, now: Date): Date {
  const time = timeOf(entry.created_at);
  return Number.isNaN(time) ? now : new Date(time);
}

/** Whether the entry was made in the current local month. */
export function isThisMonth(entry: RecordingListEntry, now: Date): boolean {
  const created = createdAt(entry, now);
  return created.getFullYear() === now.getFullYear() && created.getMonth() === now.getMonth();
}

/** Today, This month, then one group per earlier month, in the order of their first entries. */
export function groupRecordingsByDate(entries: RecordingListEntry[], now: Date = new Date()): Map<string, RecordingGroup> {
  const groups = new Map<string, RecordingGroup>();
  for (const entry of entries) {
    const created = createdAt(entry, now);
    let key: string;
    let label: string;
    if (created.toDateString() === now.toDateString()) {
      key = TODAY;
      label = 'Today';
    } else if (isThisMonth(entry, now)) {
      key = THIS_MONTH;
      label = 'This month';
    } else {
      key = monthKey(created);
      label = created.toLocaleString('en-US', { month: 'long', year: 'numeric' });
    }
    let group = groups.get(key);
    if (!group) {
      group = { label, recordings: [] };
      groups.set(key, group);
    }
    group.recordings.push(entry);
  }
  return groups;
}

/** The month group that opens by itself when nothing is dated in the current month. */
export function autoExpandedKey(entries: RecordingListEntry[], isLoading: boolean, now: Date = new Date()): string | null {
  const first = entries[0];
  if (isLoading || !first || entries.some((entry) => isThisMonth(entry, now))) return null;
  return monthKey(createdAt(first, now));
}

export type RowStatus = 'failed' | 'completed' | 'pending';

/** What one row shows of its entry. */
export interface RecordingItemData {
  id: string;
  filename: string;
  created_at: string;
  audio_url: string | null;
  original_file_url?: string | undefined;
  status: RowStatus;
  duration?: string | undefined;
  errorMessage?: string | undefined;
  transcriptText?: string | undefined;
  canRetry?: boolean | undefined;
  isFailed?: boolean | undefined;
  isVirtual?: boolean | undefined;
  localFilePath?: string | undefined;
}

export function toItemData(entry: RecordingListEntry): RecordingItemData {
  const status: RowStatus =
    entry.isFailed || isFailedTranscriptText(entry.transcriptText) ? 'failed' : entry.hasTranscript ? 'completed' : 'pending';
  return {
    id: entry.id ?? '',
    filename: entry.displayName ?? entry.name ?? '',
    created_at: entry.created_at ?? '',
    audio_url: entry.audio_url ?? null,
    original_file_url: entry.original_file_url,
    status,
    duration: entry.duration,
    errorMessage: entry.errorMessage,
    transcriptText: entry.transcriptText,
    canRetry: entry.canRetry,
    isFailed: entry.isFailed,
    isVirtual: entry.isVirtual,
    localFilePath: entry.localFilePath,
  };
}

export type RowBadge = 'local' | 'failure' | 'completed' | null;

export function badgeOf(item: RecordingItemData, isLocalPending: boolean): RowBadge {
  if (isLocalPending || (item.isVirtual && !item.isFailed)) return 'local';
  if (item.isFailed || item.status === 'failed' || item.status === 'pending') return 'failure';
  if (item.status === 'completed') return 'completed';
  return null;
}

export type RetryKind = 'retry' | 'transcription' | null;

/** Which of the two retries a row's button runs, if any. */
export function retryKindOf(entry: RecordingListEntry): RetryKind {
  if (isFailedTranscriptText(entry.transcriptText) || entry.duration_hours === 0) return null;
  if (entry.isVirtual) return entry.localFilePath || entry.canRetry || entry.audio_url ? 'retry' : null;
  if (entry.isFailed) return entry.canRetry || entry.audio_url || entry.localFilePath || entry.original_file_url ? 'retry' : null;
  if (!entry.hasTranscript && entry.audio_url) return 'transcription';
  return null;
}

/** The name without its extension, as the row shows it and as a rename edits it. */
export function splitExtension(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? { stem: name, extension: '' } : { stem: name.slice(0, dot), extension: name.slice(dot) };
}

/** The name in the delete confirmation: without its extension, cut to 47 characters and "..." above 50. */
export function deleteDialogName(filename: string): string {
  const { stem } = splitExtension(filename);
  return stem.length > 50 ? `${stem.slice(0, 47)}...` : stem;
}
