// What the list takes from its neighbours, in one place: the capture side's host commands (loaded on first use),
// local recordings map, retry and upload pipeline, and the account side's balance and paywalls.
import * as upload from '../../capture/upload';
import { path } from '../../platform';
import type { RecordingFolderCommands } from './actions';
import type { Recording } from './entries';
import type { UploadServices } from './retry';

export { getLocalRecordingStatus, removeLocalRecordingStatus, setLocalRecordingStatus, withRetry } from '../../capture/upload';

export type NativeCommands = RecordingFolderCommands & {
  getRecordings(): Promise<Recording[]>;
  convertUploadedFile(sourcePath: string): Promise<string>;
  getRecordingsDirPath(): Promise<string>;
};

let native: Promise<NativeCommands> | null = null;
/** The host's recordings-folder commands, loaded with their module the first time the list needs them. */
export function nativeCommands(): Promise<NativeCommands> {
  native ??= import('../../capture/native').then((module): NativeCommands => module.nativeCommands);
  return native;
}

/** A recording kept as its WAV, converted by the host into an MP3 of the recordings folder: the MP3's full path. */
export async function convertKeptWav(wavPath: string): Promise<string> {
  const native = await nativeCommands();
  const name = await native.convertUploadedFile(wavPath);
  return path.join(await native.getRecordingsDirPath(), name);
}

/** The pieces of the upload pipeline that a retry runs. */
export async function uploadServices(): Promise<UploadServices> {
  return {
    createTranscriptRecord: (record) => upload.createTranscriptRecord(record as upload.NewTranscriptRecord),
    checkTimeBalance: (balance, minutes) => upload.checkTimeBalance(balance, minutes),
    uploadMultipart: (options) =>
      upload.uploadMultipart({ ...options, post: (body: upload.MultipartRequest) => options.post(body) }),
    pollJobStatus: (jobId) => upload.pollJobStatus(jobId),
    isPollGaveUp: upload.isPollGaveUp,
    reportUploadStageError: (stage, error, context) => upload.reportUploadStageError(stage, error, context as upload.UploadStageContext),
    storageKeyFromUrl: upload.storageKeyFromUrl,
    MULTIPART_THRESHOLD_BYTES: upload.MULTIPART_THRESHOLD_BYTES,
  };
}

export { planOf, useBalance } from '../../shell/account/balance';
export { LimitReachedDialog } from '../../shell/account/paywall';

export { InsufficientTimeDialog } from '../../capture/views/notices';
export type { InsufficientTimeDialogProps } from '../../capture/views/notices';
