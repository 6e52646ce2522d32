// The editor's saves of transcript text to the service, its drafts of unsaved text, and what it carries over
// from one mount to the next.
import type { RecordingListEntry, SelectedTranscript } from '../../shell/store';
import { isStatusScreenText } from '../text/format';
import {
  clearSessionFlags,
  clearTranscriptUnsaved,
  markTranscriptUnsaved,
  readDraft,
  readUpdatedText,
  removeDraft,
  savedBaseline,
  sessionTexts,
  writeDraft,
  writeUpdatedText,
} from './session-flags';
import { isLargeTranscript } from './transcript-state';

export interface SaveServices {
  apiFetch(path: string, init?: RequestInit): Promise<Response>;
  updateTranscriptInList(id: string, fields: Partial<RecordingListEntry>): void;
}

export const SAVE_FAILED_MESSAGE = 'Failed to save transcript';

function putText(services: SaveServices, id: string, text: string): Promise<Response> {
  return services.apiFetch(`/api/transcripts/${encodeURIComponent(id)}`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ transcript_text: text }),
  });
}

function beginSave(id: string, text: string): void {
  writeUpdatedText(id, text);
  markTranscriptUnsaved(id);
}

function saved(services: SaveServices, id: string, text: string): void {
  // A newer save of the same transcript may have started meanwhile; its text is not stored yet, so the flag
  // stays until that one succeeds.
  if (readUpdatedText(id) === text) clearTranscriptUnsaved(id);
  services.updateTranscriptInList(id, { transcriptText: text });
}

/** A save that tells nobody: it logs its failure, keeps the session text and flag, and never throws. */
export async function saveSilently(services: SaveServices, id: string, text: string): Promise<void> {
  if (isStatusScreenText(text)) {
    console.warn(`[saveSilently] Skipped: editor is showing a status screen, not a transcript (${id})`);
    return;
  }
  beginSave(id, text);
  try {
    const response = await putText(services, id, text);
    if (response.ok) {
      saved(services, id, text);
      return;
    }
    const body = await response.text().catch(() => '');
    console.error('Silent save failed:', response.status, body);
  } catch (error) {
    console.error('Silent save failed:', error);
  }
}

/** The Save button's request: fails with the reason for its toast. */
export async function saveText(services: SaveServices, id: string, text: string): Promise<void> {
  beginSave(id, text);
  const response = await putText(services, id, text);
  if (!response.ok) throw new Error(SAVE_FAILED_MESSAGE);
  saved(services, id, text);
}

/**
 * Keeps unsaved text as a draft when the editor goes away (the page unloads, or the user leaves the tab): a
 * changed text is written, an unchanged one removes the draft.
 */
export function keepDraft(transcript: SelectedTranscript, text: string, now: number): void {
  if (text !== savedBaseline(transcript)) writeDraft(transcript.id, text, now);
  else removeDraft(transcript.id);
}

export interface DraftServices extends SaveServices {
  selectedTranscript(): SelectedTranscript | null;
  setSelectedTranscript(transcript: SelectedTranscript): void;
}

// Transcripts whose draft is being saved: a second selection of the same transcript meanwhile saves it once.
const restoring = new Set<string>();

/** Saves a draft left by an earlier run or mount and shows it, when it differs from the stored text. */
export async function restoreDraft(services: DraftServices, transcript: SelectedTranscript | null): Promise<void> {
  if (!transcript || restoring.has(transcript.id)) return;
  if (isLargeTranscript(transcript)) {
    removeDraft(transcript.id);
    return;
  }
  const draft = readDraft(transcript.id);
  if (draft === null) return;
  if (draft === (transcript.transcript_text ?? '')) {
    removeDraft(transcript.id, true);
    return;
  }
  restoring.add(transcript.id);
  try {
    await saveSilently(services, transcript.id, draft);
  } finally {
    restoring.delete(transcript.id);
  }
  removeDraft(transcript.id, true);
  if (services.selectedTranscript()?.id === transcript.id) {
    services.setSelectedTranscript({ ...transcript, transcript_text: draft });
  }
}

/**
 * At mount, before the session texts are cleared: a text whose save succeeded becomes the selected
 * transcript's text (the store still holds the text from before the save), and a text whose save has not
 * succeeded becomes a draft, unless a newer draft exists, so that the draft restore saves it.
 */
export function carryOverSessionTexts(services: DraftServices): void {
  const selected = services.selectedTranscript();
  for (const { id, text, unsaved } of sessionTexts()) {
    if (unsaved) {
      if (readDraft(id) === null) writeDraft(id, text, Date.now());
    } else if (selected?.id === id && selected.transcript_text !== text) {
      services.setSelectedTranscript({ ...selected, transcript_text: text });
    }
  }
  clearSessionFlags();
}
