// The transcription options that the three capture views share and every run reads as it starts: output
// format, input language and speaker detection. Read from local storage once, when the interface loads.
import { create } from 'zustand';

import type { OutputFormat } from '../pipeline';

export const OUTPUT_FORMAT_KEY = 'outputFormat';
export const DIARIZATION_KEY = 'enableDiarization';
export const LANGUAGE_PREFERENCE_KEY = 'quellary-language-preference';

export interface TranscriptionSettings {
  outputFormat: OutputFormat;
  /** A language code; "auto" leaves the language to the service. */
  transcriptionLanguage: string;
  enableDiarization: boolean;
  /** Stores the format, then sets it. */
  setOutputFormat(format: OutputFormat): void;
  /** Sets the language; the language select stores the user's picks itself. */
  setTranscriptionLanguage(language: string): void;
  /** Stores the flag, then sets it. */
  setEnableDiarization(enabled: boolean): void;
}

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The option holds for this run of the interface even when it cannot be kept.
  }
}

export const useTranscriptionSettings = create<TranscriptionSettings>()((set) => ({
  outputFormat: read(OUTPUT_FORMAT_KEY) === 'timestamps' ? 'timestamps' : 'plain',
  transcriptionLanguage: read(LANGUAGE_PREFERENCE_KEY) || 'auto',
  enableDiarization: read(DIARIZATION_KEY) === 'true',
  setOutputFormat(outputFormat) {
    write(OUTPUT_FORMAT_KEY, outputFormat);
    set({ outputFormat });
  },
  setTranscriptionLanguage(transcriptionLanguage) {
    set({ transcriptionLanguage });
  },
  setEnableDiarization(enableDiarization) {
    write(DIARIZATION_KEY, enableDiarization ? 'true' : 'false');
    set({ enableDiarization });
  },
}));

/** The options a run takes, as they stand now. */
export function currentRunOptions(): { transcriptionLanguage: string; outputFormat: OutputFormat; enableDiarization: boolean } {
  const { transcriptionLanguage, outputFormat, enableDiarization } = useTranscriptionSettings.getState();
  return { transcriptionLanguage, outputFormat, enableDiarization };
}

/** Only the two larger plans include speaker detection. */
export function planHasSpeakerDetection(plan: unknown): boolean {
  return plan === 'kite' || plan === 'heron';
}
