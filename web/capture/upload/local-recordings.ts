// What became of MP3 files in the recordings folder that have no finished transcript on the service, by file
// name, in local storage. Every operation reads and writes the storage itself; no copy is kept in memory.

export const LOCAL_RECORDINGS_KEY = 'quellary_local_recordings';

export interface LocalRecordingStatus {
  /** Kept unsent at the user's choice; its record or upload failed; its transcript was read back. */
  status: 'saved_locally' | 'upload_failed' | 'uploaded';
  /** "auto" or a language code. */
  language?: string;
  outputFormat?: 'plain' | 'timestamps';
  enableDiarization?: boolean;
  /** Whole seconds; 0 when the failure came before the length was known. */
  durationSeconds?: number;
  /** The name to show: the dropped or chosen file's own, or the one the user gave a local file. */
  originalFilename?: string;
}

export type LocalRecordings = Record<string, LocalRecordingStatus>;

const hasOwn = (object: object, name: string) => Object.prototype.hasOwnProperty.call(object, name);

/**
 * The whole map. Nothing stored, text that does not parse, or a value that is not a plain object (null, a
 * number, a list) reads as an empty map, so that a write never throws on it or silently drops its entry.
 */
export function readLocalRecordings(): LocalRecordings {
  const text = localStorage.getItem(LOCAL_RECORDINGS_KEY) ?? '{}';
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
  return parsed as LocalRecordings;
}

function writeLocalRecordings(map: LocalRecordings): void {
  localStorage.setItem(LOCAL_RECORDINGS_KEY, JSON.stringify(map));
}

/** Puts the value under the file name, replacing any earlier one whole. Storage errors reach the caller. */
export function setLocalRecordingStatus(fileName: string, value: LocalRecordingStatus): void {
  const map = readLocalRecordings();
  // Defined as an own property, so that a name such as "__proto__" is an entry like any other.
  Object.defineProperty(map, fileName, { value, enumerable: true, writable: true, configurable: true });
  writeLocalRecordings(map);
}

export function getLocalRecordingStatus(fileName: string): LocalRecordingStatus | null {
  const map = readLocalRecordings();
  return hasOwn(map, fileName) ? (map[fileName] ?? null) : null;
}

/** Deletes the name's entry and writes the map back, also when it had none. */
export function removeLocalRecordingStatus(fileName: string): void {
  const map = readLocalRecordings();
  if (hasOwn(map, fileName)) delete map[fileName];
  writeLocalRecordings(map);
}
