// The shapes a transcription run is made of: what a view hands over, the hooks through which the run drives the
// view, and the services it calls (injected, so that every step can be exercised without the host or React).
import type { ShowWarning } from '../../shell/account/warnings';
import type { ToastOptions } from '../../shell/toast';
import type { SelectedTranscript, ServerTranscriptInput } from '../../shell/store';
import type { AuthStatusResult } from '../../shell/session';
import type { LocalRecordingStatus } from '../upload';
import type { RunTicket } from './run-slot';

export type PipelineVariant = 'desktop_mic' | 'desktop_live' | 'desktop_upload';

/** What the view shows while it processes; "preparing" reads "Converting...". */
export type ProcessingStage = 'idle' | 'preparing' | 'uploading' | 'transcribing';

export type OutputFormat = 'plain' | 'timestamps';

/** The transcription options as they stood when the run (the file view: its batch) started. */
export interface RunOptions {
  /** A language code; "auto" (or empty) leaves the language to the service. */
  transcriptionLanguage: string;
  outputFormat: OutputFormat;
  enableDiarization: boolean;
}

/** The balance fields a run reads; every balance record of the service fits. */
export interface RunBalance {
  plan?: unknown;
  transcription_minutes_remaining?: unknown;
}

export interface BalanceReading {
  balance: RunBalance | null;
  /** True until the view's first balance load has ended. */
  loading: boolean;
}

export interface TimeShortfallDialog {
  fileName: string;
  /** Minutes. */
  fileDuration: number;
  /** Minutes. */
  remainingTime: number;
}

/** What a run asks of the view that started it. */
export interface PipelineHooks {
  /** The view's processing flag (the file view's busy flag). */
  setProcessing(on: boolean): void;
  setStage(stage: ProcessingStage): void;
  /** Opens the long-file confirmation; true to go on. */
  askLongFile(): Promise<boolean>;
  /** Opens the insufficient-time paywall. */
  showTimeShortfall(values: TimeShortfallDialog): void;
  /** Opens the limit paywall for transcription time. */
  showLimit(): void;
  /** The view keeps the run's controller so that its stop can abort it. */
  holdAbortController(controller: AbortController): void;
  /** The view's auto-open setting; the file view answers false once a stop of its queue was asked for. */
  readAutoOpen(): boolean;
  /** The session as the view's status hook reads it. */
  readAuth(): AuthStatusResult;
  /** The view's balance as it stands now. */
  readBalance(): BalanceReading;
  /** Loads the balance now; null when the load fails. */
  refreshBalance(): Promise<RunBalance | null>;
}

interface RunCommon {
  options: RunOptions;
  hooks: PipelineHooks;
  /** The run's place in its view; a run whose ticket is superseded leaves the view alone. */
  ticket?: RunTicket;
}

/** The microphone recorder, right after its stop: the run calls the stop command itself. */
export interface MicRunInput extends RunCommon {
  variant: 'desktop_mic';
}

/** The system-audio recorder, with the stopped recording. */
export interface LiveRunInput extends RunCommon {
  variant: 'desktop_live';
  mp3Path: string;
  /** The larger of the size estimate and the recorded seconds. */
  durationSeconds: number;
  sizeMb: number;
}

/** One file of the upload view's batch. */
export interface FileRunInput extends RunCommon {
  variant: 'desktop_upload';
  /** The dropped or picked file, as delivered. */
  sourcePath: string;
  /** Its name: the record name of the run. */
  sourceName: string;
  /** The batch's signal. */
  signal: AbortSignal;
}

export type RunInput = MicRunInput | LiveRunInput | FileRunInput;

export interface RunResult {
  /** The run ended in a refusal with status 403; the file view counts the rest of its batch off unrun. */
  refused: boolean;
}

export interface LowBalanceHelpers {
  /** Shows the time warning, once per threshold, for a job that took the minutes left from `before` to `after`. */
  warnIfTimeCrossed(before: number, after: number, show: ShowWarning): void;
}

/** Everything a run calls besides the service's API. */
export interface PipelineDeps {
  stopMicRecording(): Promise<string>;
  convertUploadedFile(sourcePath: string): Promise<string>;
  getRecordingsDirPath(): Promise<string>;
  getFileSizeMb(filePath: string): Promise<number>;
  readFile(path: string): Promise<Uint8Array>;
  joinPath(folder: string, name: string): Promise<string>;
  toast(options: ToastOptions): void;
  captureEvent(event: string, properties: Record<string, unknown>): void;
  addServerTranscript(record: ServerTranscriptInput): void;
  setSelectedTranscript(transcript: SelectedTranscript): void;
  setLocalRecordingStatus(fileName: string, value: LocalRecordingStatus): void;
  lowBalance: LowBalanceHelpers;
  randomUUID(): string;
  now(): Date;
  readStorage(key: string): string | null;
}
