// One function per native recording, recordings-folder, upload and screen-recording-permission command. Each
// hands its arguments to the host under the command's own keys and gives back the host's answer as it is: a
// failing command rejects with the host's error text (a string, not an Error).
import { invoke } from '../../platform';
import type { Microphone, Recording } from '../types';

/** The largest input file the upload view takes, in GiB (its size in MiB divided by 1,024). */
export const DESKTOP_MAX_FILE_SIZE_GB = 50.2;

/** The free space, in GiB, that the upload view needs before it processes files. */
export const MIN_DISK_SPACE_GB = 5;

/** Writes the bytes to a new file in the temporary upload folder; resolves with its full path. */
export function saveTempFile(data: Uint8Array, filename: string): Promise<string> {
  return invoke<string>('save_temp_file', { data: Array.from(data), filename });
}

/** Converts an audio or video file to an MP3 in the recordings folder; resolves with the new file's name. */
export function convertUploadedFile(sourcePath: string): Promise<string> {
  return invoke<string>('convert_uploaded_file', { sourcePath });
}

/** The file's size in MiB. */
export function getFileSizeMb(filePath: string): Promise<number> {
  return invoke<number>('get_file_size_mb', { filePath });
}

export function cleanupTempFile(filePath: string): Promise<null> {
  return invoke<null>('cleanup_temp_file', { filePath });
}

/** The capture devices, the default one first. */
export function getMicrophones(): Promise<Microphone[]> {
  return invoke<Microphone[]>('get_microphones');
}

/** An empty `deviceId` records from the default device. Resolves with a confirmation text. */
export function startMicRecording(deviceId: string): Promise<string> {
  return invoke<string>('start_mic_recording', { deviceId });
}

export function pauseMicRecording(): Promise<null> {
  return invoke<null>('pause_mic_recording');
}

export function resumeMicRecording(): Promise<null> {
  return invoke<null>('resume_mic_recording');
}

/** Resolves with the finished recording's full path: the MP3, or the WAV when the conversion failed. */
export function stopMicRecording(): Promise<string> {
  return invoke<string>('stop_mic_recording');
}

/** Resolves with a confirmation text. */
export function startSystemRecording(micDeviceId: string, micEnabled: boolean): Promise<string> {
  return invoke<string>('start_system_recording', { micDeviceId, micEnabled });
}

export function setSystemMicEnabled(enabled: boolean, micDeviceId: string): Promise<null> {
  return invoke<null>('set_system_mic_enabled', { enabled, micDeviceId });
}

export function pauseSystemRecording(): Promise<null> {
  return invoke<null>('pause_system_recording');
}

export function resumeSystemRecording(): Promise<null> {
  return invoke<null>('resume_system_recording');
}

/** Resolves with the finished recording's full path, as `stopMicRecording` does. */
export function stopSystemRecording(): Promise<string> {
  return invoke<string>('stop_system_recording');
}

export function checkScreenRecordingPermission(): Promise<boolean> {
  return invoke<boolean>('check_screen_recording_permission');
}

export function requestScreenRecordingPermission(): Promise<boolean> {
  return invoke<boolean>('request_screen_recording_permission');
}

export function openScreenRecordingSettings(): Promise<null> {
  return invoke<null>('open_screen_recording_settings');
}

export function openRecordingsFolder(): Promise<null> {
  return invoke<null>('open_recordings_folder');
}

/** The MP3 files of the recordings folder, newest first. */
export function getRecordings(): Promise<Recording[]> {
  return invoke<Recording[]>('get_recordings');
}

export function deleteRecording(filePath: string): Promise<null> {
  return invoke<null>('delete_recording', { filePath });
}

/** Resolves with the file's full path under its new name. */
export function renameRecording(oldPath: string, newName: string): Promise<string> {
  return invoke<string>('rename_recording', { oldPath, newName });
}

export function showRecordingInFolder(filePath: string): Promise<null> {
  return invoke<null>('show_recording_in_folder', { filePath });
}

/** The recordings folder's full path. The host module is loaded when the call is made, not with this one. */
export async function getRecordingsDirPath(): Promise<string> {
  const host = await import('../../platform/host');
  return host.invoke<string>('get_recordings_dir_path');
}

/** Free space of the recordings folder's volume, in GiB. */
export function getAvailableDiskSpaceGb(): Promise<number> {
  return invoke<number>('get_available_disk_space_gb');
}

/** The free space a recording needs, in GiB. */
export function getMinRecordingDiskSpaceGb(): Promise<number> {
  return invoke<number>('get_min_recording_disk_space_gb');
}
