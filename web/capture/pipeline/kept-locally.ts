// A recording kept on this machine without being sent: how it is marked in the local recordings map and how it
// is listed, the same whether the user chose to keep it, stopped its run, or declined the long-file question.
import type { ServerTranscriptInput } from '../../shell/store';
import type { LocalRecordingStatus } from '../upload';
import type { RunOptions } from './types';
import { fileNameOf } from './variants';

export const SAVED_LOCALLY = 'Saved locally';

export interface KeptRecording {
  /** The full path the host's stop returned. */
  path: string;
  durationSeconds: number;
  options: RunOptions;
}

/** The name a recording goes by: the last segment of its path, or "recording.mp3". */
export function recordingNameOf(path: string): string {
  return fileNameOf(path) || 'recording.mp3';
}

export function savedLocallyStatus({ durationSeconds, options }: KeptRecording): LocalRecordingStatus {
  return {
    status: 'saved_locally',
    language: options.transcriptionLanguage,
    outputFormat: options.outputFormat,
    enableDiarization: options.enableDiarization,
    durationSeconds,
  };
}

/** The unsent entry of the shared list; it is retried from there. */
export function savedLocallyEntry(kept: KeptRecording, id: string, createdAt: string): ServerTranscriptInput {
  const { path, durationSeconds, options } = kept;
  return {
    id,
    filename: recordingNameOf(path),
    duration: durationSeconds / 3600,
    language: options.transcriptionLanguage,
    output_format: options.outputFormat,
    enable_diarization: options.enableDiarization,
    created_at: createdAt,
    status: 'pending_upload',
    errorMessage: SAVED_LOCALLY,
    isFailed: false,
    canRetry: true,
    isVirtual: true,
    localFilePath: path,
  };
}
