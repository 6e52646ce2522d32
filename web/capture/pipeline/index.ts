export { captureWorkOf, resetCaptureWork, setCaptureWork, useCaptureWork } from './capture-work';
export type { CaptureShare, CaptureShareChange, CaptureSource } from './capture-work';
export { captureEvent, defaultPipelineDeps } from './deps';
export { recordingNameOf, savedLocallyEntry, savedLocallyStatus } from './kept-locally';
export type { KeptRecording } from './kept-locally';
export { createRunSlot, SOLE_RUN } from './run-slot';
export type { RunSlot, RunTicket } from './run-slot';
export { stopRecorderRun } from './stop-recorder-run';
export type { RecorderStop } from './stop-recorder-run';
export { fileFailureText, NO_AUDIO_MARKER, runTranscriptionPipeline, TEXTS as PIPELINE_TEXTS } from './run-pipeline';
export type {
  BalanceReading,
  FileRunInput,
  LiveRunInput,
  LowBalanceHelpers,
  MicRunInput,
  OutputFormat,
  PipelineDeps,
  PipelineHooks,
  PipelineVariant,
  ProcessingStage,
  RunBalance,
  RunInput,
  RunOptions,
  RunResult,
  TimeShortfallDialog,
} from './types';
export { uploadAudio } from './upload-audio';
export type { AudioUpload } from './upload-audio';
export { uploadPresigned } from './upload-presigned';
export type { StoredUpload } from './upload-presigned';
export {
  contentTypeOf,
  estimateDurationSeconds,
  FILE_LIMIT_HOURS,
  fileNameOf,
  isWavPath,
  LONG_FILE_AGREED_KEY,
  LONG_FILE_SECONDS,
  MP3_BYTES_PER_SECOND,
  trackTranscriptionStarted,
  VARIANTS,
  WAV_BYTES_PER_SECOND,
} from './variants';
