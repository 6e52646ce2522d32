// How a loaded page joins the list: what exists only on this machine is added to a first page, a first page
// replaces what it brings back, a next page is appended. Every function works on the list as it is at the moment
// of publishing, so entries that other views added meanwhile take part.
import { compareRecordings, type RecordingListEntry } from '../../shell/store';
import {
  entryNameStem,
  localFileStem,
  PENDING_UPLOAD_HIDE_MS,
  timeOf,
  toDiskEntry,
  type LocalRecordingStatus,
  type Recording,
  type TranscriptRow,
} from './entries';

/** A recording added here that the service does not list yet survives a refresh for this long. */
export const NOT_YET_KNOWN_GRACE_MS = 60_000;

export function inListOrder(entries: RecordingListEntry[]): RecordingListEntry[] {
  return [...entries].sort(compareRecordings);
}

function isInFlight(row: TranscriptRow): boolean {
  return (row.status === 'queued' || row.status === 'transcribing') && !row.transcript_text && row.is_translation !== true;
}

/** Service rows being transcribed that the list does not show yet. */
export function countInFlight(rows: TranscriptRow[], recordings: RecordingListEntry[]): number {
  const listed = new Set(recordings.map((entry) => entry.id));
  return rows.filter((row) => isInFlight(row) && !listed.has(row.id ?? undefined)).length;
}

/** The cached-audio entries before the page, in list order; the page alone when there are none. */
export function withCachedAudio(page: RecordingListEntry[], cached: RecordingListEntry[]): RecordingListEntry[] {
  return cached.length === 0 ? page : inListOrder([...cached, ...page]);
}

export interface LocalMap {
  get(fileName: string): LocalRecordingStatus | null;
  remove(fileName: string): void;
}

/** A recording whose conversion failed was kept as its WAV, which the next start converts to an MP3 of its stem. */
const isKeptWav = (path: string) => /\.wav$/i.test(path);
const wavNameOf = (mp3Name: string) => mp3Name.replace(/\.mp3$/i, '.wav');

/** A file's own status; an MP3 made from a kept WAV goes by the status written under the WAV's name. */
function statusOfFile(map: LocalMap, file: Recording): LocalRecordingStatus | null {
  return map.get(file.filename) ?? (/\.mp3$/i.test(file.filename) ? map.get(wavNameOf(file.filename)) : null);
}

/**
 * Whether a file may take an entry's place as its local audio. A file marked as never sent (saved locally, or its
 * upload failed) is a recording of its own: it never stands in for a service row's audio, apart from the row that
 * still waits for exactly this file (its record was made, its audio never arrived).
 */
function mayHold(entry: RecordingListEntry, unsent: boolean, exact: boolean): boolean {
  if (!unsent) return true;
  if (!exact) return false;
  return entry.isVirtual === true || (!entry.hasTranscript && !entry.audio_url);
}

/**
 * Gives each batch entry the local MP3 that bears its name (exact names first, then names apart from the
 * collision suffix and the extension), and adds a disk entry for every other file that has a local status other
 * than "uploaded" (the status of an uploaded file is dropped). `diskPaths` is every path the folder holds.
 */
export function withDiskFiles(
  batch: RecordingListEntry[],
  files: Recording[],
  map: LocalMap,
): { batch: RecordingListEntry[]; diskPaths: Set<string> } {
  const result = batch.map((entry) => ({ ...entry }));
  const diskPaths = new Set(files.map((file) => file.local_path));
  const statuses = new Map(files.map((file) => [file, statusOfFile(map, file)] as const));
  const isUnsent = (file: Recording) => {
    const status = statuses.get(file);
    return status !== null && status !== undefined && status.status !== 'uploaded';
  };
  // The entries by name and by stem, in batch order: a file goes to the first entry that either holds and that
  // has no file yet (without comparing every file with every entry).
  const byName = new Map<string, number[]>();
  const byStem = new Map<string, number[]>();
  const push = (index: Map<string, number[]>, key: string, position: number) => {
    const positions = index.get(key);
    if (positions) positions.push(position);
    else index.set(key, [position]);
  };
  result.forEach((entry, position) => {
    if (entry.name === undefined) return;
    push(byName, entry.name, position);
    push(byStem, entryNameStem(entry.name), position);
  });
  const placed = new Set<Recording>();
  const claim = (file: Recording, positions: number[] | undefined, exact: boolean) => {
    if (placed.has(file)) return;
    const unsent = isUnsent(file);
    const claimant = positions
      ?.map((position) => result[position])
      .find((entry) => entry !== undefined && !entry.localFilePath && mayHold(entry, unsent, exact));
    if (!claimant) return;
    claimant.localFilePath = file.local_path;
    placed.add(file);
  };
  // A file named exactly as an entry is that entry's before any file of a similar name is considered: the second
  // recording of a minute (its name with "_2") never takes the first one's row.
  for (const file of files) claim(file, byName.get(file.filename), true);
  for (const file of files) claim(file, byStem.get(localFileStem(file.filename)), false);

  const names = new Set(result.map((entry) => entry.name));
  let added = false;
  for (const file of files) {
    if (placed.has(file)) continue;
    const status = statuses.get(file) ?? null;
    if (!status) continue;
    if (status.status === 'uploaded') {
      if (!names.has(file.filename)) map.remove(file.filename);
      continue;
    }
    result.push(toDiskEntry(file, status, 'normal'));
    added = true;
  }
  return { batch: added ? inListOrder(result) : result, diskPaths };
}

export interface FirstPageContext {
  /** Every row of the response, hidden ones included. */
  rows: TranscriptRow[];
  fileQueueCount: number;
  /** The paths the recordings folder holds, when the load read it. */
  diskPaths: Set<string> | null;
  now: number;
}

function youngerThan(entry: RecordingListEntry, ms: number, now: number): boolean {
  return now - timeOf(entry.created_at) < ms;
}

// An entry without a readable date counts as time 0 here, as it does in the list order.
function orderTime(text: string | null | undefined): number {
  const time = timeOf(text);
  return Number.isNaN(time) ? 0 : time;
}

function oldestTime(rows: TranscriptRow[]): number | null {
  let oldest: number | null = null;
  for (const row of rows) {
    const time = row.created_at ? timeOf(row.created_at) : 0;
    if (!Number.isFinite(time)) continue;
    if (oldest === null || time < oldest) oldest = time;
  }
  return oldest;
}

/** A first page joined with the list as it stands. */
export function mergeFirstPage(current: RecordingListEntry[], batch: RecordingListEntry[], context: FirstPageContext): RecordingListEntry[] {
  const newIds = new Set(batch.map((entry) => entry.id));
  const newPaths = new Set(batch.map((entry) => entry.localFilePath).filter(Boolean));
  const inFlightIds = new Set(context.rows.filter(isInFlight).map((row) => row.id ?? undefined));
  const oldest = oldestTime(context.rows);
  const { fileQueueCount, diskPaths, now } = context;

  const kept = current.filter((entry) => {
    if (newIds.has(entry.id)) return false;
    if (
      fileQueueCount > 0 &&
      entry.status === 'pending_upload' &&
      !entry.localFilePath &&
      !entry.isVirtual &&
      youngerThan(entry, PENDING_UPLOAD_HIDE_MS, now)
    ) {
      return false;
    }
    if (entry.localFilePath && newPaths.has(entry.localFilePath)) return false;
    // The folder's listing holds only MP3s: a kept WAV is not gone for being absent from it.
    if (entry.localFilePath && diskPaths && !diskPaths.has(entry.localFilePath) && !isKeptWav(entry.localFilePath)) return false;

    if (entry.localFilePath || inFlightIds.has(entry.id)) return true;
    // From a page that was loaded earlier and lies behind this first page.
    if (oldest !== null && orderTime(entry.created_at) <= oldest) return true;
    // Added here a moment ago; the service does not list it yet.
    return youngerThan(entry, NOT_YET_KNOWN_GRACE_MS, now);
  });

  const filesById = new Map<string | undefined, string>();
  const virtualNamesByPath = new Map<string, string>();
  for (const listed of current) {
    if (listed.localFilePath && !filesById.has(listed.id)) filesById.set(listed.id, listed.localFilePath);
    if (listed.isVirtual && listed.localFilePath && listed.name && !virtualNamesByPath.has(listed.localFilePath)) {
      virtualNamesByPath.set(listed.localFilePath, listed.name);
    }
  }
  const joined = batch.map((entry) => {
    const file = filesById.get(entry.id);
    if (file) return { ...entry, localFilePath: file };
    const name = entry.isVirtual && entry.localFilePath ? virtualNamesByPath.get(entry.localFilePath) : undefined;
    return name ? { ...entry, name } : entry;
  });

  return inListOrder([...kept, ...joined]);
}

/** A next page behind the list; ids already listed are not added twice. */
export function appendPage(current: RecordingListEntry[], batch: RecordingListEntry[]): RecordingListEntry[] {
  const listed = new Set(current.map((entry) => entry.id));
  return inListOrder([...current, ...batch.filter((entry) => !listed.has(entry.id))]);
}

/** Marks the entries of these ids as retryable, on the list as it is now. */
export function markRetryable(current: RecordingListEntry[], ids: ReadonlySet<string>): RecordingListEntry[] {
  if (ids.size === 0 || !current.some((entry) => entry.id !== undefined && ids.has(entry.id) && !entry.canRetry)) return current;
  return current.map((entry) => (entry.id !== undefined && ids.has(entry.id) ? { ...entry, canRetry: true } : entry));
}
