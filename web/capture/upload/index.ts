export { DEFAULT_POLL_INTERVAL_MS, isPollGaveUp, MAX_POLL_FAILURES, pollJobStatus, QUEUED_TIMEOUT_MS } from './poll-job';
export type { JobStatus, PollOptions } from './poll-job';
export { statusOf, withRetry } from './retry';
export { storageKeyFromUrl } from './storage-key';
export {
  BALANCE_REFRESH_TIMEOUT_MS,
  checkTimeBalance,
  createTranscriptRecord,
  fetchFreshBalance,
  TIME_MARGINS_MINUTES,
} from './transcript-record';
export type { NewTranscriptRecord, TimeBalance, TimeShortfall } from './transcript-record';
export {
  abortMultipartUpload,
  callMultipartAction,
  dropMultipartRecord,
  expectedPartSize,
  loadMultipartRecord,
  MAX_PARTS_IN_FLIGHT,
  MAX_RESTARTS,
  MULTIPART_THRESHOLD_BYTES,
  partCount,
  PARTS_PER_BATCH,
  RESIGN_AFTER_MS,
  RESUME_RECORD_PREFIX,
  saveMultipartRecord,
  uploadMultipart,
} from './multipart';
export type {
  MultipartPost,
  MultipartRequest,
  MultipartUploadRecord,
  MultipartUploadResult,
  RefusedError,
  UploadMultipartOptions,
  UploadSource,
} from './multipart';
export { classifyUploadFailure, fileSizeBucket, reportUploadOutcome, reportUploadStageError } from './reporting';
export type { UploadFailure, UploadOutcome, UploadSourceName, UploadStageContext } from './reporting';
export {
  getLocalRecordingStatus,
  LOCAL_RECORDINGS_KEY,
  readLocalRecordings,
  removeLocalRecordingStatus,
  setLocalRecordingStatus,
} from './local-recordings';
export type { LocalRecordings, LocalRecordingStatus } from './local-recordings';
