// Before any audio goes up, the transcript gets its record on the service (the id under which the upload, its
// outcome and the job are filed), and the remaining transcription time is judged against the file's length.
import { apiFetch } from '../../shell/session';
import { withRetry } from './retry';

/** The body of POST /api/transcripts; the keys go out in this order. */
export interface NewTranscriptRecord {
  /** A version-4 UUID that the client makes. */
  id: string;
  filename: string;
  /** Hours, not rounded. */
  duration: number;
  /** A language code; "auto" asks the service to detect it. */
  language: string;
  output_format: 'plain' | 'timestamps';
  enable_diarization: boolean;
  /** ISO 8601 UTC with milliseconds and a trailing "Z". */
  created_at: string;
}

/** The one balance field the time check reads; every balance record fits. */
export interface TimeBalance {
  transcription_minutes_remaining?: unknown;
}

export interface TimeShortfall {
  remainingMinutes: number;
}

export const BALANCE_REFRESH_TIMEOUT_MS = 4000;
/** The two margins added to the remaining time before a file counts as too long for it (1.5 minutes in all). */
export const TIME_MARGINS_MINUTES = [0.5, 1] as const;

type HttpError = Error & { status: number };

/**
 * Creates the record and resolves with its id as the service keeps it (the id that was sent when the reply
 * has none). Repeated with back-off on 429, 5xx and network failures; the service takes a repeated id as the
 * same record.
 */
export function createTranscriptRecord(record: NewTranscriptRecord, signal?: AbortSignal): Promise<string> {
  const body = JSON.stringify({
    id: record.id,
    filename: record.filename,
    duration: record.duration,
    language: record.language,
    output_format: record.output_format,
    enable_diarization: record.enable_diarization,
    created_at: record.created_at,
  });
  return withRetry(async () => {
    const response = await apiFetch('/api/transcripts', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      ...(signal ? { signal } : {}),
    });
    if (!response.ok) {
      throw Object.assign(new Error(`Failed to create transcript record (${response.status})`), {
        status: response.status,
      }) as HttpError;
    }
    const reply = (await response.json()) as { id?: unknown } | null;
    const id = reply?.id;
    return typeof id === 'string' && id !== '' ? id : record.id;
  }, 3, 2000);
}

/**
 * The balance as a refresh gives it, or null when the refresh fails or takes longer than 4 s. A refresh that
 * loses the race is not cancelled: it still updates the shared balance when it ends.
 */
export function fetchFreshBalance<B>(refresh: () => Promise<B | null | undefined>): Promise<B | null> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), BALANCE_REFRESH_TIMEOUT_MS);
    const settle = (value: B | null) => {
      clearTimeout(timer);
      resolve(value);
    };
    try {
      refresh().then(
        (balance) => settle(balance ?? null),
        () => settle(null),
      );
    } catch {
      settle(null);
    }
  });
}

/** Null when there is time enough or nothing to judge by; else the remaining minutes that were compared. */
export function checkTimeBalance(balance: TimeBalance | null | undefined, minutesNeeded: number): TimeShortfall | null {
  if (!balance) return null;
  const remaining = balance.transcription_minutes_remaining;
  if (typeof remaining !== 'number' || !Number.isFinite(remaining)) return null;
  if (typeof minutesNeeded !== 'number' || !Number.isFinite(minutesNeeded) || minutesNeeded <= 0) return null;
  return minutesNeeded > remaining + TIME_MARGINS_MINUTES[0] + TIME_MARGINS_MINUTES[1] ? { remainingMinutes: remaining } : null;
}
