// The forms in which a transcript loaded from the service becomes the selected transcript.
import { apiFetch } from '../../shell/session';
import type { SelectedTranscript, TranscriptRecord } from '../../shell/store';

/** How the record was reached: a finished translation, or a switch between the versions of a family. */
export type SelectionRoad = 'translation' | 'version';

const COPIED = [
  'filename',
  'audio_url',
  'duration',
  'language',
  'created_at',
  'raw_transcript_with_timestamps',
  'enable_diarization',
] as const satisfies ReadonlyArray<keyof TranscriptRecord>;

/** The selected-transcript form of a service record: the fields the views read, and the link to its original. */
export function selectedFromRecord(record: TranscriptRecord, road: SelectionRoad): SelectedTranscript {
  const selected: SelectedTranscript = { id: record.id };
  const target = selected as Record<string, unknown>;
  for (const field of COPIED) if (record[field] !== undefined) target[field] = record[field];

  const text = record.transcript_text;
  if (road === 'version') selected.transcript_text = text ?? '';
  else if (text !== undefined) selected.transcript_text = text;

  if (road === 'translation') selected.is_translation = true;
  else if (record.is_translation !== undefined) selected.is_translation = record.is_translation;

  if (typeof record.original_transcript_id === 'string') selected.parent_id = record.original_transcript_id;
  return selected;
}

/** GET /api/transcripts/{id}: the record, or a failure with the reason (a refusal, no record in the answer). */
export async function fetchTranscriptRecord(
  id: string,
  request: (path: string) => Promise<Response> = apiFetch,
): Promise<TranscriptRecord> {
  const response = await request(`/api/transcripts/${encodeURIComponent(id)}`);
  if (!response.ok) throw new Error(`Transcript request failed: ${response.status}`);
  const body = (await response.json()) as { transcript?: unknown };
  const record = body?.transcript;
  if (typeof record !== 'object' || record === null || typeof (record as { id?: unknown }).id !== 'string') {
    throw new Error('The answer holds no transcript');
  }
  return record as TranscriptRecord;
}
