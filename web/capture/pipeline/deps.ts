// The services a run calls in the program: the host's commands and files, the shared store, toasts, the local
// recordings map, analytics and the account's low-balance warnings.
import { fs, path } from '../../platform';
import { warnIfTimeCrossed } from '../../shell/account/warnings';
import { addServerTranscript, useTranscriptStore } from '../../shell/store';
import { toast } from '../../shell/toast';
import { nativeCommands } from '../native';
import { setLocalRecordingStatus } from '../upload';
import type { PipelineDeps } from './types';

// The analytics client is loaded when the first event is sent, so that its SDK stays out of this chunk.
export function captureEvent(event: string, properties: Record<string, unknown>): void {
  import('../../shell/reporting/analytics')
    .then(({ analytics }) => analytics.capture(event, properties))
    .catch(() => {});
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function defaultPipelineDeps(): PipelineDeps {
  return {
    stopMicRecording: nativeCommands.stopMicRecording,
    convertUploadedFile: nativeCommands.convertUploadedFile,
    getRecordingsDirPath: nativeCommands.getRecordingsDirPath,
    getFileSizeMb: nativeCommands.getFileSizeMb,
    readFile: fs.readFile,
    joinPath: (folder, name) => path.join(folder, name),
    toast: (options) => void toast(options),
    captureEvent,
    addServerTranscript,
    setSelectedTranscript: (transcript) => useTranscriptStore.getState().setSelectedTranscript(transcript),
    setLocalRecordingStatus,
    lowBalance: { warnIfTimeCrossed },
    randomUUID: () => crypto.randomUUID(),
    now: () => new Date(),
    readStorage,
  };
}
