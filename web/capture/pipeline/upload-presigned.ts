// A recording of up to 25 MiB goes to object storage in one PUT at an address that the service signs for it.
import { apiFetch } from '../../shell/session';
import {
  classifyUploadFailure,
  reportUploadOutcome,
  reportUploadStageError,
  withRetry,
  type UploadStageContext,
} from '../upload';
import { VARIANTS } from './variants';
import type { PipelineVariant } from './types';

export interface StoredUpload {
  key: string;
  publicUrl: string;
}

interface PresignReply {
  uploadUrl: string;
  key: string;
  publicUrl: string;
}

const RETRIES = 3;
const BASE_DELAY_MS = 2000;
/** Of a refusal's reply text, what a crash report keeps. */
export const R2_BODY_LIMIT = 2000;

type StatusError = Error & { status: number };

const withStatus = (message: string, status: number): StatusError => Object.assign(new Error(message), { status });
const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

async function presign(filename: string, contentType: string, signal: AbortSignal | undefined): Promise<PresignReply> {
  const response = await apiFetch('/api/storage/presign', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ filename, contentType }),
    ...(signal ? { signal } : {}),
  });
  if (!response.ok) {
    let body: { error?: unknown } = {};
    try {
      body = ((await response.json()) as { error?: unknown } | null) ?? {};
    } catch {
      // An unreadable refusal says nothing more than its status.
    }
    throw withStatus(typeof body.error === 'string' && body.error ? body.error : 'Failed to get presigned URL', response.status);
  }
  return (await response.json()) as PresignReply;
}

/**
 * Uploads the bytes in one PUT and gives the storage key and public address. Each failed PUT attempt is a crash
 * report of its own; the outcome of a presign or PUT that fails for good is reported once to the service.
 */
export async function uploadPresigned(
  bytes: Uint8Array,
  uploadName: string,
  transcriptId: string,
  variant: PipelineVariant,
  durationHours: number | undefined,
  signal: AbortSignal | undefined,
  contentType: string = 'audio/mpeg',
): Promise<StoredUpload> {
  let address: PresignReply;
  try {
    address = await withRetry(() => presign(uploadName, contentType, signal), RETRIES, BASE_DELAY_MS);
  } catch (error) {
    reportUploadOutcome(
      transcriptId,
      signal?.aborted ? 'cancelled' : 'upload_failed_presign',
      classifyUploadFailure(error, 'server'),
    );
    throw error;
  }

  const context: UploadStageContext = {
    fileSizeBytes: bytes.byteLength,
    fileType: contentType,
    transcriptId,
    source: variant,
    ...(variant === 'desktop_live' && durationHours !== undefined ? { durationHours } : {}),
  };
  let attempt = 0;
  try {
    await withRetry(
      async () => {
        attempt += 1;
        let response: Response;
        try {
          response = await fetch(address.uploadUrl, {
            method: 'PUT',
            headers: { 'Content-Type': contentType },
            body: bytes as BodyInit,
            ...(signal ? { signal } : {}),
          });
        } catch (error) {
          reportUploadStageError('r2_put', error, { ...context, attempt });
          throw error;
        }
        if (!response.ok) {
          let text = '';
          try {
            text = await response.text();
          } catch {
            // The refusal's body is only a detail of the report.
          }
          const message = `R2 PUT rejected with ${response.status}`;
          reportUploadStageError('r2_put', new Error(message), {
            ...context,
            attempt,
            r2Status: response.status,
            r2Body: text.slice(0, R2_BODY_LIMIT),
          });
          throw withStatus(message, response.status);
        }
      },
      RETRIES,
      BASE_DELAY_MS,
    );
  } catch (error) {
    reportUploadOutcome(
      transcriptId,
      signal?.aborted ? 'cancelled' : 'upload_failed_storage',
      classifyUploadFailure(error, 'storage'),
    );
    if (isAbort(error)) throw error;
    throw new Error(VARIANTS[variant].storageFailure);
  }
  return { key: address.key, publicUrl: address.publicUrl };
}
