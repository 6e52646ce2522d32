// Step 14: the recording's bytes go to object storage, in parts above 25 MiB, else in one presigned PUT.
import { apiFetch } from '../../shell/session';
import {
  classifyUploadFailure,
  MULTIPART_THRESHOLD_BYTES,
  reportUploadOutcome,
  reportUploadStageError,
  uploadMultipart,
  type MultipartRequest,
} from '../upload';
import { uploadPresigned, type StoredUpload } from './upload-presigned';
import type { PipelineVariant } from './types';

export interface AudioUpload {
  bytes: Uint8Array;
  uploadName: string;
  contentType: string;
  transcriptId: string;
  variant: PipelineVariant;
  durationHours: number;
  signal: AbortSignal | undefined;
}

async function uploadInParts(upload: AudioUpload): Promise<StoredUpload> {
  const { bytes, signal, transcriptId } = upload;
  const post = (body: MultipartRequest) =>
    apiFetch('/api/storage/multipart', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      ...(signal ? { signal } : {}),
    });
  try {
    const result = await uploadMultipart({
      source: { size: bytes.byteLength, slice: (start, end) => bytes.slice(start, end) },
      filename: upload.uploadName,
      contentType: upload.contentType,
      // A later upload under the same transcript (the recordings list's retry) takes the parts up again.
      resumeKey: transcriptId,
      signal,
      post,
    });
    if (result.resumed) console.log('Multipart upload resumed for transcript', transcriptId);
    return { key: result.key, publicUrl: result.publicUrl };
  } catch (error) {
    reportUploadStageError('r2_put', error, {
      fileSizeBytes: bytes.byteLength,
      fileType: upload.contentType,
      transcriptId,
      source: upload.variant,
      attempt: 1,
    });
    reportUploadOutcome(
      transcriptId,
      signal?.aborted ? 'cancelled' : 'upload_failed_storage',
      classifyUploadFailure(error, 'storage'),
    );
    throw error;
  }
}

export function uploadAudio(upload: AudioUpload): Promise<StoredUpload> {
  if (upload.bytes.byteLength > MULTIPART_THRESHOLD_BYTES) return uploadInParts(upload);
  return uploadPresigned(
    upload.bytes,
    upload.uploadName,
    upload.transcriptId,
    upload.variant,
    upload.variant === 'desktop_live' ? upload.durationHours : undefined,
    upload.signal,
    upload.contentType,
  );
}
