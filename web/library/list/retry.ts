// Sending a row again: a new transcription job from audio the service already holds, or the local audio (the
// recording's MP3, or audio an earlier version cached) uploaded again, with a service record first for a row the
// service has never seen. Every road waits for the job, then refreshes the balance and the list and opens the
// transcript when it completed.
import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import type { ToastOptions } from '../../shell/toast';
import type { AudioBlobMetadata, LocalRecordingStatus } from './entries';
import { stripNameIndex } from './entries';
import { fileNameOf } from './actions';
import type { AudioBlobRecord } from './audio-cache';

/** The balance fields the retry reads. */
export interface RetryBalance {
  plan?: string | undefined;
  transcription_minutes_remaining?: number | undefined;
}

export interface TranscriptRecordInput {
  id: string;
  filename: string;
  duration: number;
  language: string;
  output_format: string;
  enable_diarization: boolean;
  created_at: string;
}

export interface MultipartUploadOptions {
  source: Blob;
  filename: string;
  contentType: string;
  resumeKey: string;
  post(body: unknown): Promise<Response>;
}

export interface JobResult {
  status: string;
  error?: string | null | undefined;
}

/** What the retry reuses of the upload pipeline. */
export interface UploadServices {
  createTranscriptRecord(record: TranscriptRecordInput): Promise<string>;
  checkTimeBalance(balance: RetryBalance | null, minutes: number): { remainingMinutes: number } | null;
  uploadMultipart(options: MultipartUploadOptions): Promise<{ key: string }>;
  pollJobStatus(jobId: string): Promise<JobResult>;
  isPollGaveUp(error: unknown): boolean;
  reportUploadStageError(stage: string, error: unknown, context: Record<string, unknown>): void;
  storageKeyFromUrl(url: string): string;
  MULTIPART_THRESHOLD_BYTES: number;
}

export interface InsufficientTime {
  fileDuration: number;
  remainingTime: number;
  fileName: string;
}

export interface RetryDeps {
  apiFetch(path: string, init?: RequestInit): Promise<Response>;
  /** A plain request, without the API token: storage addresses. */
  fetch(url: string, init?: RequestInit): Promise<Response>;
  readFile(path: string): Promise<Uint8Array>;
  /** Converts a recording kept as its WAV into an MP3 in the recordings folder; gives the MP3's full path. */
  convertKeptWav(wavPath: string): Promise<string>;
  cache: {
    getAudioBlob(id: string): Promise<Blob | null>;
    getAudioBlobRecord(id: string): Promise<AudioBlobRecord | null>;
    deleteAudioBlob(id: string): Promise<void>;
  };
  setLocalRecordingStatus(fileName: string, status: LocalRecordingStatus): void;
  services(): Promise<UploadServices>;
  balance(): RetryBalance | null;
  refreshBalance(): Promise<unknown>;
  signedIn(): boolean;
  /** The silent first-page reload that skips the restore of the selection. */
  reload(): Promise<void>;
  toast(options: ToastOptions): unknown;
  randomUUID(): string;
  view: {
    addRetrying(id: string, localPending: boolean): void;
    /** Moves a row's flags from its old id to the id of its new record. */
    renameRetrying(oldId: string, newId: string): void;
    clearRetryFlags(...ids: string[]): void;
    openLimitDialog(): void;
    openInsufficientTime(details: InsufficientTime): void;
  };
}

export interface RetryHandlers {
  handleRetry(id: string): Promise<void>;
  handleRetryTranscription(id: string): Promise<void>;
  /** Sends one body to the multipart endpoint; the `post` of the multipart upload. */
  postMultipartAction(body: unknown): Promise<Response>;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const isKeptWav = (path: string) => /\.wav$/i.test(path);
const store = () => useTranscriptStore.getState();
const find = (id: string) => store().recordings.find((entry) => entry.id === id);

const RETRY_FAILED: ToastOptions = { title: 'Retry failed', description: 'Something went wrong. Please try again.', variant: 'destructive' };

/** A refusal of the job request that the list tells apart: the service found too little time or no plan. */
class JobRefused extends Error {}

async function bodyOf(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function createRetry(deps: RetryDeps): RetryHandlers {
  // Taken at once when a retry starts and given back on every ending, so a second click that comes before the
  // row shows its busy state neither records nor uploads the recording twice.
  const taken = new Set<string>();

  function postMultipartAction(body: unknown): Promise<Response> {
    return deps.apiFetch('/api/storage/multipart', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  }

  async function openFinished(id: string): Promise<void> {
    try {
      const response = await deps.apiFetch(`/api/transcripts/${encodeURIComponent(id)}`);
      if (!response.ok) return;
      const record = (await bodyOf(response))['transcript'] as Record<string, unknown> | undefined;
      if (!record) return;
      store().setSelectedTranscript({
        id: record['id'] as string,
        filename: record['filename'] as string,
        transcript_text: (record['transcript_text'] as string | undefined) ?? '',
        audio_url: record['audio_url'] as string,
        duration: record['duration'] as number,
        language: record['language'] as string,
        created_at: record['created_at'] as string,
        raw_transcript_with_timestamps: record['raw_transcript_with_timestamps'],
      });
    } catch (error) {
      console.error('Auto-open after retry failed:', error);
    }
  }

  async function startJob(entry: RecordingListEntry, transcriptId: string, key: string, jobOnly: boolean): Promise<Response> {
    return deps.apiFetch('/api/transcribe-job', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        transcript_id: transcriptId,
        r2_key: key,
        language: entry.language || null,
        output_format: entry.output_format || 'plain',
        enable_diarization: entry.enable_diarization ?? false,
        duration_hours: jobOnly ? (entry.duration_hours ?? 0) : entry.duration_hours,
      }),
    });
  }

  /** A new job from an object the service already holds; the job-only retry and road A. */
  async function rerunFromStorage(entry: RecordingListEntry, url: string, jobOnly: boolean): Promise<void> {
    const id = entry.id as string;
    deps.view.addRetrying(id, false);
    try {
      const services = await deps.services();
      const response = await startJob(entry, id, services.storageKeyFromUrl(url), jobOnly);
      const body = await bodyOf(response);
      if (!response.ok) throw new Error(typeof body['error'] === 'string' ? body['error'] : 'Failed to create transcription job');
      const result = await services.pollJobStatus(String(body['job_id']));
      await deps.refreshBalance();
      await deps.reload();
      deps.view.clearRetryFlags(id);
      if (result.status === 'completed') await openFinished(id);
    } catch (error) {
      deps.view.clearRetryFlags(id);
      if ((await deps.services()).isPollGaveUp(error)) {
        console.warn('Lost sight of the retried job, leaving it to the list:', error);
        await deps.reload();
        return;
      }
      console.error('❌ Retry failed:', error);
      deps.toast(RETRY_FAILED);
    }
  }

  async function handleRetryTranscription(id: string): Promise<void> {
    const entry = find(id);
    if (!entry?.audio_url) {
      console.error('❌ Recording or audio_url not found for retry:', id);
      return;
    }
    if (taken.has(id)) return;
    taken.add(id);
    try {
      await rerunFromStorage(entry, entry.audio_url, true);
    } finally {
      taken.delete(id);
    }
  }

  /** Whether the loaded balance lets the row go; otherwise the dialog that says why is open. */
  async function passesBalanceCheck(entry: RecordingListEntry): Promise<boolean> {
    const minutes = (entry.duration_hours ?? 0) * 60;
    const balance = deps.balance();
    const services = await deps.services();
    const tooLittle = () => {
      const shortfall = services.checkTimeBalance(balance, minutes);
      if (!shortfall) return false;
      deps.view.openInsufficientTime({ fileName: entry.name ?? '', fileDuration: minutes, remainingTime: shortfall.remainingMinutes });
      return true;
    };
    if (entry.isBalanceError) {
      if (!balance || (balance.transcription_minutes_remaining ?? 0) <= 0) {
        deps.view.openLimitDialog();
        return false;
      }
      if (tooLittle()) return false;
    }
    if (balance && (balance.transcription_minutes_remaining ?? 0) <= 0) {
      deps.view.openLimitDialog();
      return false;
    }
    return !tooLittle();
  }

  async function localAudio(entry: RecordingListEntry): Promise<Blob | null> {
    if (entry.localFilePath) {
      try {
        const bytes = await deps.readFile(entry.localFilePath);
        return new Blob([bytes as BlobPart]);
      } catch (error) {
        console.warn('[Retry] Local file read failed, trying IndexedDB:', error);
      }
    }
    try {
      return await deps.cache.getAudioBlob(entry.id as string);
    } catch (error) {
      console.warn('[Retry] Cached audio could not be read:', error);
      return null;
    }
  }

  async function metadataOf(entry: RecordingListEntry): Promise<AudioBlobMetadata> {
    if (entry.localFilePath) {
      return {
        filename: stripNameIndex(entry.name ?? ''),
        duration: entry.duration_hours ?? 0,
        language: entry.language || 'auto',
        output_format: entry.output_format || 'plain',
        enable_diarization: entry.enable_diarization ?? false,
        recordedAt: entry.created_at ?? '',
      };
    }
    const record = await deps.cache.getAudioBlobRecord(entry.id as string).catch(() => null);
    if (!record?.metadata) throw new Error('Metadata not found for offline recording');
    return record.metadata;
  }

  async function upload(entry: RecordingListEntry, audio: Blob, transcriptId: string, services: UploadServices): Promise<string> {
    const name = entry.name ?? '';
    const contentType = entry.localFilePath ? 'audio/mpeg' : 'audio/webm';
    const file = new File([audio], name, { type: contentType });
    const context = { fileSizeBytes: file.size, fileType: contentType, transcriptId, source: 'desktop_retry' };

    if (file.size > services.MULTIPART_THRESHOLD_BYTES) {
      try {
        const result = await services.uploadMultipart({ source: file, filename: name, contentType, resumeKey: transcriptId, post: postMultipartAction });
        return result.key;
      } catch (error) {
        services.reportUploadStageError('r2_put', error, { ...context, attempt: 1 });
        throw error;
      }
    }

    const presign = await deps.apiFetch('/api/storage/presign', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ filename: name, contentType }),
    });
    const signed = await bodyOf(presign);
    if (!presign.ok) {
      console.error('❌ Presign failed:', signed['error']);
      throw new Error('Something went wrong. Please try again.');
    }
    const stageContext = { ...context, durationHours: entry.duration_hours };
    let put: Response;
    try {
      put = await deps.fetch(String(signed['uploadUrl']), { method: 'PUT', headers: { 'Content-Type': contentType }, body: file });
    } catch (error) {
      services.reportUploadStageError('r2_put', error, stageContext);
      throw error;
    }
    if (!put.ok) {
      const text = await put.text().catch(() => '');
      services.reportUploadStageError('r2_put', new Error(`R2 PUT rejected with ${put.status}`), {
        ...stageContext,
        r2Status: put.status,
        r2Body: text.slice(0, 2000),
      });
      throw new Error('R2 upload failed');
    }
    return String(signed['key']);
  }

  /**
   * A recording whose conversion failed at its stop was kept as its WAV: it goes up as an MP3 like every other,
   * and the list plays and keeps the MP3 from here on.
   */
  async function withConvertedWav(entry: RecordingListEntry): Promise<RecordingListEntry> {
    const wavPath = entry.localFilePath ?? '';
    const mp3Path = await deps.convertKeptWav(wavPath);
    store().setRecordings((current) =>
      current.map((listed) => (listed.id === entry.id && listed.localFilePath === wavPath ? { ...listed, localFilePath: mp3Path } : listed)),
    );
    return { ...entry, localFilePath: mp3Path };
  }

  /** Road B: the local audio goes up again. */
  async function resend(listed: RecordingListEntry): Promise<void> {
    let entry = listed;
    const oldId = entry.id as string;
    const converting = entry.localFilePath !== undefined && isKeptWav(entry.localFilePath);
    if (converting) {
      deps.view.addRetrying(oldId, entry.isVirtual === true && !entry.isFailed);
      try {
        entry = await withConvertedWav(entry);
      } catch (error) {
        console.error('❌ Retry failed: the kept recording could not be converted:', error);
        deps.view.clearRetryFlags(oldId);
        deps.toast(RETRY_FAILED);
        return;
      }
    }
    const audio = await localAudio(entry);
    if (!audio) {
      if (converting) deps.view.clearRetryFlags(oldId);
      deps.toast({
        title: 'Audio backup not found',
        description: 'The audio file is no longer available for retry. Please re-record or re-upload.',
        variant: 'destructive',
      });
      store().updateTranscriptInList(oldId, { canRetry: false, localFilePath: undefined });
      return;
    }
    const unsent = entry.isVirtual === true;
    if (!converting) deps.view.addRetrying(oldId, unsent && !entry.isFailed);
    let currentId = oldId;
    const minutes = (entry.duration_hours ?? 0) * 60;
    try {
      if (!deps.signedIn()) throw new Error('Not authenticated');
      const services = await deps.services();

      if (unsent) {
        const metadata = await metadataOf(entry);
        const newId = await services.createTranscriptRecord({
          id: UUID.test(oldId) ? oldId : deps.randomUUID(),
          filename: metadata.filename ?? '',
          duration: metadata.duration ?? 0,
          language: metadata.language || 'auto',
          output_format: metadata.output_format || 'plain',
          enable_diarization: metadata.enable_diarization ?? false,
          created_at: metadata.recordedAt ?? '',
        });
        if (newId !== oldId) {
          store().setRecordings((current) => current.map((listed) => (listed.id === oldId ? { ...listed, id: newId } : listed)));
          deps.view.renameRetrying(oldId, newId);
          taken.add(newId);
        }
        currentId = newId;
      }

      const key = await upload(entry, audio, currentId, services);
      const response = await startJob(entry, currentId, key, false);
      const body = await bodyOf(response);
      if (response.status === 403) {
        const error = typeof body['error'] === 'string' ? body['error'] : '';
        if (error.includes('insufficient') || error.includes('time') || error.includes('minutes')) {
          deps.view.openInsufficientTime({
            fileName: entry.name ?? '',
            fileDuration: minutes,
            remainingTime: deps.balance()?.transcription_minutes_remaining ?? 0,
          });
        } else {
          deps.view.openLimitDialog();
        }
        throw new JobRefused(error);
      }
      if (!response.ok) throw new Error(typeof body['error'] === 'string' ? body['error'] : 'Failed to create transcription job');

      const result = await services.pollJobStatus(String(body['job_id']));

      if (!entry.localFilePath) {
        for (const id of new Set([oldId, currentId])) {
          await deps.cache.deleteAudioBlob(id).catch((error: unknown) => console.warn('⚠️ IndexedDB cleanup failed (non-critical):', error));
        }
      } else {
        markUploaded(fileNameOf(entry.localFilePath));
      }
      if (entry.name) {
        const stripped = stripNameIndex(entry.name);
        markUploaded(stripped);
        if (stripped !== entry.name) markUploaded(entry.name);
      }

      const resultId = unsent ? currentId : oldId;
      await deps.refreshBalance();
      await deps.reload();
      deps.view.clearRetryFlags(oldId, resultId);
      if (result.status === 'completed') await openFinished(resultId);
    } catch (error) {
      deps.view.clearRetryFlags(oldId, currentId);
      if (error instanceof JobRefused) return;
      const services = await deps.services().catch(() => null);
      if (services?.isPollGaveUp(error)) {
        console.warn('Lost sight of the retried job, leaving it to the list:', error);
        await deps.reload();
        return;
      }
      console.error('❌ Retry failed:', {
        error,
        id: currentId,
        name: entry.name,
        isVirtual: entry.isVirtual,
        localFilePath: entry.localFilePath,
      });
      deps.toast(RETRY_FAILED);
    } finally {
      taken.delete(currentId);
    }
  }

  function markUploaded(fileName: string): void {
    try {
      deps.setLocalRecordingStatus(fileName, { status: 'uploaded' });
    } catch (error) {
      console.warn('Could not mark the recording as uploaded:', error);
    }
  }

  async function handleRetry(id: string): Promise<void> {
    const entry = find(id);
    if (!entry) {
      console.error('❌ Recording not found for retry:', id);
      return;
    }
    if (taken.has(id)) return;
    taken.add(id);
    try {
      if (!(await passesBalanceCheck(entry))) return;
      if (entry.original_file_url && !entry.isVirtual) await rerunFromStorage(entry, entry.original_file_url, false);
      else await resend(entry);
    } finally {
      taken.delete(id);
    }
  }

  return { handleRetry, handleRetryTranscription, postMultipartAction };
}
