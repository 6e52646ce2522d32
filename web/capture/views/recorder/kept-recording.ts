// A recording kept on this machine without being sent: marked "saved_locally" in the local recordings map, so
// that the recordings list shows it as unsent and offers to transcribe it later, and optionally listed at once.
import { addServerTranscript, useTranscriptStore } from '../../../shell/store';
import { invoke } from '../../../platform';
import { getFileSizeMb, stopMicRecording, stopSystemRecording } from '../../native';
import { currentRunOptions } from '../../options';
import { estimateDurationSeconds, recordingNameOf, savedLocallyEntry, savedLocallyStatus, type KeptRecording } from '../../pipeline';
import { setLocalRecordingStatus } from '../../upload';

export { recordingNameOf, type KeptRecording } from '../../pipeline';

/** Marks the recording "saved_locally" with its options; returns its name. */
export function markSavedLocally(kept: KeptRecording): string {
  const name = recordingNameOf(kept.path);
  setLocalRecordingStatus(name, savedLocallyStatus(kept));
  return name;
}

/** Adds the unsent recording to the shared list; returns the entry's id. */
export function listSavedLocally(kept: KeptRecording): string {
  const id = crypto.randomUUID();
  addServerTranscript(savedLocallyEntry(kept, id, new Date().toISOString()));
  return id;
}

export type RecorderKind = 'mic' | 'live';

const TAGS: Record<RecorderKind, string> = { mic: '[MicControls]', live: '[SystemAudio]' };

// The host keeps recording when the page goes (a reload); a recorder notes here that it started one, so that the
// page after it can stop that recording and keep its file.
const RUNNING_KEYS: Record<RecorderKind, string> = {
  mic: 'quellary_mic_recording_running',
  live: 'quellary_system_recording_running',
};

export function markRecordingRunning(kind: RecorderKind): void {
  try {
    localStorage.setItem(RUNNING_KEYS[kind], 'true');
  } catch {
    // Without the note a reload leaves the recording to the host until the program ends.
  }
}

export function clearRecordingRunning(kind: RecorderKind): void {
  try {
    localStorage.removeItem(RUNNING_KEYS[kind]);
  } catch {
    // Nothing could be noted either.
  }
}

export function wasRecordingRunning(kind: RecorderKind): boolean {
  try {
    return localStorage.getItem(RUNNING_KEYS[kind]) === 'true';
  } catch {
    return false;
  }
}

export interface OutlivedRecording {
  /** The seconds the view's clock showed; the system recording hands on the larger of this and the size. */
  elapsedSeconds?: number;
  /** Also list it at once (a view that is still there); otherwise the list finds it when it next loads. */
  list?: boolean;
}

/**
 * Stops a recording that has no view to finish it (the view went while it ran, or the page was reloaded) and
 * keeps its file as saved locally, so that it is listed and the recorder can start again.
 */
export async function keepOutlivedRecording(kind: RecorderKind, { elapsedSeconds = 0, list = false }: OutlivedRecording = {}): Promise<void> {
  const tag = TAGS[kind];
  clearRecordingRunning(kind);
  const options = currentRunOptions();
  let path: string;
  try {
    if (kind === 'live') invoke('stop_tray_animation').catch(() => {});
    path = await (kind === 'mic' ? stopMicRecording() : stopSystemRecording());
  } catch (error) {
    // "not active": the host had nothing running any more.
    console.log(tag, 'No recording was left running:', error);
    return;
  }
  let durationSeconds = kind === 'live' ? elapsedSeconds : 0;
  try {
    durationSeconds = Math.max(estimateDurationSeconds(path, await getFileSizeMb(path)), durationSeconds);
  } catch (error) {
    console.warn(tag, 'Could not read the size of the kept recording:', error);
  }
  try {
    const kept = { path, durationSeconds, options };
    markSavedLocally(kept);
    if (list) listSavedLocally(kept);
    console.log(tag, 'A recording that outlived its view was stopped and kept:', path);
  } catch (error) {
    console.error(tag, 'Could not keep the recording that outlived its view:', error);
  }
}

/** Selects an entry as the list opens it. */
export function selectEntry(id: string, filename: string): void {
  useTranscriptStore.getState().setSelectedTranscript({ id, filename });
}
