// What the editor keeps per transcript beyond the store: the text it last saved or tried to save and the flag
// of a save that has not succeeded (session storage, for one run of the program), the drafts of unsaved text
// (local storage, across runs), and the last transcript loaded for editing.
import type { SelectedTranscript } from '../../shell/store';

export const UPDATED_TEXT_PREFIX = 'transcript_updated_';
export const UNSAVED_FLAG_PREFIX = 'transcript_unsaved_';
export const DRAFT_PREFIX = 'draft_';
export const DRAFT_TIMESTAMP_KEY = 'draft_timestamp';
export const LAST_TRANSCRIPT_KEY = 'lastTranscriptId';

// Storage can refuse (quota, a locked-down profile); the editor goes on without what it could not keep.
function read(storage: () => Storage, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

function write(storage: () => Storage, key: string, value: string): void {
  try {
    storage().setItem(key, value);
  } catch (error) {
    console.warn('[editor] Could not keep', key, error);
  }
}

function remove(storage: () => Storage, key: string): void {
  try {
    storage().removeItem(key);
  } catch {
    // Nothing to keep.
  }
}

const session = () => sessionStorage;
const local = () => localStorage;

/** A save of this transcript has started and not succeeded. */
export function markTranscriptUnsaved(id: string): void {
  write(session, UNSAVED_FLAG_PREFIX + id, '1');
}

export function clearTranscriptUnsaved(id: string): void {
  remove(session, UNSAVED_FLAG_PREFIX + id);
}

export function hasUnsavedTranscript(id: string): boolean {
  return read(session, UNSAVED_FLAG_PREFIX + id) !== null;
}

export function isUnsavedFlagKey(key: string): boolean {
  return key.startsWith(UNSAVED_FLAG_PREFIX);
}

export function readUpdatedText(id: string): string | null {
  return read(session, UPDATED_TEXT_PREFIX + id);
}

export function writeUpdatedText(id: string, text: string): void {
  write(session, UPDATED_TEXT_PREFIX + id, text);
}

/** Every transcript that has a session text, with that text and whether its save has not succeeded. */
export function sessionTexts(): Array<{ id: string; text: string; unsaved: boolean }> {
  const found: Array<{ id: string; text: string; unsaved: boolean }> = [];
  try {
    for (let i = 0; i < sessionStorage.length; i++) {
      const key = sessionStorage.key(i);
      if (!key?.startsWith(UPDATED_TEXT_PREFIX)) continue;
      const id = key.slice(UPDATED_TEXT_PREFIX.length);
      found.push({ id, text: sessionStorage.getItem(key) ?? '', unsaved: hasUnsavedTranscript(id) });
    }
  } catch {
    // No session storage: nothing was kept.
  }
  return found;
}

/** Removes the session texts and unsaved flags of all transcripts. */
export function clearSessionFlags(): void {
  try {
    const keys: string[] = [];
    for (let i = 0; i < sessionStorage.length; i++) {
      const key = sessionStorage.key(i);
      if (key && (key.startsWith(UPDATED_TEXT_PREFIX) || isUnsavedFlagKey(key))) keys.push(key);
    }
    for (const key of keys) sessionStorage.removeItem(key);
  } catch {
    // Nothing to clear.
  }
}

/** The text that counts as saved: what the service holds while a save is pending, else the last saved text. */
export function savedBaseline(transcript: SelectedTranscript): string {
  if (hasUnsavedTranscript(transcript.id)) return transcript.transcript_text ?? '';
  return readUpdatedText(transcript.id) ?? transcript.transcript_text ?? '';
}

export function readDraft(id: string): string | null {
  return read(local, DRAFT_PREFIX + id);
}

export function writeDraft(id: string, text: string, now: number): void {
  write(local, DRAFT_PREFIX + id, text);
  write(local, DRAFT_TIMESTAMP_KEY, String(now));
}

export function removeDraft(id: string, withTimestamp = false): void {
  remove(local, DRAFT_PREFIX + id);
  if (withTimestamp) remove(local, DRAFT_TIMESTAMP_KEY);
}

export function rememberLastTranscript(id: string): void {
  write(local, LAST_TRANSCRIPT_KEY, id);
}
