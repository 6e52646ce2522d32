// Everything in which the three runs differ, in one place; the steps themselves are common.
import type { CaptureSource } from './capture-work';
import type { PipelineVariant } from './types';

export interface VariantTraits {
  /** The view's share of the shared store flags. */
  source: CaptureSource;
  /** The `source` of the run's `transcription_started` event. */
  analyticsSource: 'mic_recording' | 'desktop_audio' | 'file_upload';
  /** The microphone and system-audio recorders, as against the file view. */
  recorder: boolean;
  /** The error that replaces a storage failure of the single PUT. */
  storageFailure: string;
  /** The description of the toast of a failed record request. */
  recordFailure: string;
  /** The tag of the view's console lines. */
  logTag: string;
}

export const VARIANTS: Readonly<Record<PipelineVariant, VariantTraits>> = {
  desktop_mic: {
    source: 'mic',
    analyticsSource: 'mic_recording',
    recorder: true,
    storageFailure: 'Upload to storage failed.',
    recordFailure: 'Recording saved locally. You can retry when online.',
    logTag: '[MicControls]',
  },
  desktop_live: {
    source: 'live',
    analyticsSource: 'desktop_audio',
    recorder: true,
    storageFailure: 'Upload to storage failed.',
    recordFailure: 'Recording saved locally. You can retry when online.',
    logTag: '[SystemAudio]',
  },
  desktop_upload: {
    source: 'upload',
    analyticsSource: 'file_upload',
    recorder: false,
    storageFailure: 'Upload to storage failed. Please check your connection.',
    recordFailure: 'Converted file saved locally. You can retry when online.',
    logTag: '[UploadZone]',
  },
};

/** Bytes per second of the host's 64 kbit/s MP3s. */
export const MP3_BYTES_PER_SECOND = 8_000;
/** Bytes per second of the 16 kHz mono 16-bit WAV that a failed conversion leaves behind. */
export const WAV_BYTES_PER_SECOND = 32_000;
/** A recording longer than this needs the user's consent. */
export const LONG_FILE_SECONDS = 3 * 3600;
/** The longest file the file view transcribes, in hours. */
export const FILE_LIMIT_HOURS = 8;
export const LONG_FILE_AGREED_KEY = 'quellary_large_file_agreed';

const MIB = 1_048_576;

/** The last segment of a path, split at "/" and "\". */
export function fileNameOf(path: string): string {
  return path.split(/[/\\]/).pop() ?? '';
}

/** A recording the host could not convert comes back as its WAV. */
export function isWavPath(path: string): boolean {
  return /\.wav$/i.test(path);
}

export function contentTypeOf(path: string): 'audio/mpeg' | 'audio/wav' {
  return isWavPath(path) ? 'audio/wav' : 'audio/mpeg';
}

/** The length of a recording from its size in MiB, at the byte rate of its format, in whole seconds. */
export function estimateDurationSeconds(path: string, sizeMb: number): number {
  const rate = isWavPath(path) ? WAV_BYTES_PER_SECOND : MP3_BYTES_PER_SECOND;
  return Math.floor((sizeMb * MIB) / rate);
}

/** The `transcription_started` event; a failure of the analytics client is never the run's. */
export function trackTranscriptionStarted(
  capture: (event: string, properties: Record<string, unknown>) => void,
  variant: PipelineVariant,
  outputFormat: string,
): void {
  try {
    capture('transcription_started', { source: VARIANTS[variant].analyticsSource, output_format: outputFormat });
  } catch {
    // Analytics never stands in a run's way.
  }
}
