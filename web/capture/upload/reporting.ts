// When an upload does not reach object storage, the service hears how the transcript's upload ended (once per
// outcome) and the crash reporter gets one event per failed attempt, tagged so that failures can be counted by
// stage, source, status and size. Neither ever delays or fails the upload's caller.
import { captureException } from '../../shell/reporting/crash';
import { apiFetch } from '../../shell/session';

export type UploadFailure =
  /** A reply refused the request; `by` says whether the service or object storage refused. */
  | { kind: 'refused'; by: 'server' | 'storage'; status: number }
  /** The request never got a reply. */
  | { kind: 'connection' }
  /** Anything else: an abort, a missing address, an error inside the client. At most 200 characters. */
  | { kind: 'other'; message: string };

/** How the upload of a transcript ended. "page_closed" is the recordings list's own outcome. */
export type UploadOutcome = 'upload_failed_presign' | 'upload_failed_storage' | 'cancelled' | 'page_closed';

export type UploadSourceName = 'desktop_mic' | 'desktop_live' | 'desktop_upload' | 'desktop_retry';

/** What a crash event of a failed upload says about it; callers fill what they know. */
export interface UploadStageContext {
  source?: UploadSourceName | undefined;
  fileSizeBytes?: number | undefined;
  /** "audio/mpeg", or "audio/webm" on the retry path. */
  fileType?: string | undefined;
  transcriptId?: string | undefined;
  /** 1 for a multipart upload; for a single PUT, the number (from 1) of the attempt that failed. */
  attempt?: number | undefined;
  /** The status with which object storage refused a single PUT. */
  r2Status?: number | undefined;
  /** The first 2,000 characters of that refusal's body. */
  r2Body?: string | undefined;
  durationHours?: number | undefined;
}

const NETWORK_PHRASES = ['failed to fetch', 'networkerror', 'load failed', 'network error', 'network connection was lost'];
const MESSAGE_LIMIT = 200;

function fieldOf(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[name] : undefined;
}

/** Sorts a failure: refused (by whom, with which status), a lost connection, or something else. */
export function classifyUploadFailure(error: unknown, defaultBy: 'server' | 'storage'): UploadFailure {
  const status = fieldOf(error, 'status');
  if (typeof status === 'number') {
    const refusedBy = fieldOf(error, 'refusedBy');
    return { kind: 'refused', by: refusedBy === 'server' || refusedBy === 'storage' ? refusedBy : defaultBy, status };
  }
  const message = fieldOf(error, 'message');
  const text = String(message ?? error ?? '');
  if (error instanceof TypeError && NETWORK_PHRASES.some((phrase) => text.toLowerCase().includes(phrase))) {
    return { kind: 'connection' };
  }
  return { kind: 'other', message: text.slice(0, MESSAGE_LIMIT) };
}

// Marks of the outcomes sent while this page lives: each transcript sends each outcome at most once.
const sentOutcomes = new Set<string>();

/** Tells the service how the transcript's upload ended, once per outcome; not awaited, failures dropped. */
export function reportUploadOutcome(transcriptId: string | null | undefined, outcome: UploadOutcome, failure?: UploadFailure): void {
  if (!transcriptId) return;
  const mark = `${transcriptId}:${outcome}`;
  if (sentOutcomes.has(mark)) return;
  sentOutcomes.add(mark);
  try {
    apiFetch(`/api/transcripts/${transcriptId}`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(failure === undefined ? { upload_outcome: outcome } : { upload_outcome: outcome, failure }),
    }).catch(() => {});
  } catch {
    // A report that cannot be sent is dropped.
  }
}

/** The size class of a crash event, in MiB. */
export function fileSizeBucket(bytes: number): string {
  const mib = bytes / 1_048_576;
  if (mib < 10) return '<10MB';
  if (mib < 50) return '10-50MB';
  if (mib < 100) return '50-100MB';
  if (mib < 500) return '100-500MB';
  return '>500MB';
}

/** Reports a failed put into object storage to the crash reporter; cancellations are no crashes. */
export function reportUploadStageError(stage: string, error: unknown, context: UploadStageContext): void {
  try {
    const name = fieldOf(error, 'name');
    if (name === 'AbortError' || name === 'AbortSignalAbortError') return;
    const tags: Record<string, string | undefined> = {
      source: 'upload_pipeline',
      upload_stage: stage,
      upload_source: context.source,
      platform: 'desktop',
    };
    if (context.r2Status !== undefined) tags['r2_status'] = String(context.r2Status);
    if (context.fileType) tags['file_type'] = context.fileType;
    if (typeof context.fileSizeBytes === 'number') tags['file_size_bucket'] = fileSizeBucket(context.fileSizeBytes);
    const extra = { ...context, navigator_online: navigator.onLine };
    captureException(error instanceof Error ? error : new Error(String(error)), { tags, extra });
  } catch {
    // An event that cannot be built or handed over is dropped.
  }
}
