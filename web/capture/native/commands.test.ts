import { afterEach, describe, expect, it } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost } from '../../platform/fake-host';
import * as commands from './commands';

afterEach(() => setHostBridge(null));

type Call = [name: keyof typeof commands, args: unknown[], cmd: string, sent: Record<string, unknown>];

const CALLS: Call[] = [
  ['saveTempFile', [new Uint8Array([0, 7, 255]), 'a.webm'], 'save_temp_file', { data: [0, 7, 255], filename: 'a.webm' }],
  ['convertUploadedFile', ['/in/talk.mov'], 'convert_uploaded_file', { sourcePath: '/in/talk.mov' }],
  ['getFileSizeMb', ['/r/a.mp3'], 'get_file_size_mb', { filePath: '/r/a.mp3' }],
  ['cleanupTempFile', ['/t/a'], 'cleanup_temp_file', { filePath: '/t/a' }],
  ['getMicrophones', [], 'get_microphones', {}],
  ['startMicRecording', [''], 'start_mic_recording', { deviceId: '' }],
  ['pauseMicRecording', [], 'pause_mic_recording', {}],
  ['resumeMicRecording', [], 'resume_mic_recording', {}],
  ['stopMicRecording', [], 'stop_mic_recording', {}],
  ['startSystemRecording', ['mic-2', true], 'start_system_recording', { micDeviceId: 'mic-2', micEnabled: true }],
  ['setSystemMicEnabled', [false, ''], 'set_system_mic_enabled', { enabled: false, micDeviceId: '' }],
  ['pauseSystemRecording', [], 'pause_system_recording', {}],
  ['resumeSystemRecording', [], 'resume_system_recording', {}],
  ['stopSystemRecording', [], 'stop_system_recording', {}],
  ['checkScreenRecordingPermission', [], 'check_screen_recording_permission', {}],
  ['requestScreenRecordingPermission', [], 'request_screen_recording_permission', {}],
  ['openScreenRecordingSettings', [], 'open_screen_recording_settings', {}],
  ['openRecordingsFolder', [], 'open_recordings_folder', {}],
  ['getRecordings', [], 'get_recordings', {}],
  ['deleteRecording', ['/r/a.mp3'], 'delete_recording', { filePath: '/r/a.mp3' }],
  ['renameRecording', ['/r/a.mp3', 'b'], 'rename_recording', { oldPath: '/r/a.mp3', newName: 'b' }],
  ['showRecordingInFolder', ['/r/a.mp3'], 'show_recording_in_folder', { filePath: '/r/a.mp3' }],
  ['getRecordingsDirPath', [], 'get_recordings_dir_path', {}],
  ['getAvailableDiskSpaceGb', [], 'get_available_disk_space_gb', {}],
  ['getMinRecordingDiskSpaceGb', [], 'get_min_recording_disk_space_gb', {}],
];

function call(name: keyof typeof commands, args: unknown[]): Promise<unknown> {
  return (commands[name] as (...values: unknown[]) => Promise<unknown>)(...args);
}

describe('the native command wrappers', () => {
  it.each(CALLS)('%s calls its command with exactly its keys and gives the answer unchanged', async (name, args, cmd, sent) => {
    const answer = { value: `answer of ${cmd}` };
    const host = createFakeHost({ answers: { [cmd]: answer } });
    setHostBridge(host);
    await expect(call(name, args)).resolves.toBe(answer.value);
    expect(host.calls).toEqual([{ cmd, args: sent, body: undefined }]);
  });

  it.each(CALLS)('%s rejects with the host error text itself', async (name, args, cmd) => {
    setHostBridge(createFakeHost({ answers: { [cmd]: { error: 'Microphone recording is not active' } } }));
    await expect(call(name, args)).rejects.toBe('Microphone recording is not active');
  });

  it('sends zero bytes as an empty list, and passes a WAV path on as it is', async () => {
    const host = createFakeHost({ answers: { save_temp_file: { value: '/t/1_x' }, stop_system_recording: { value: '/r/Desktop.wav' } } });
    setHostBridge(host);
    await commands.saveTempFile(new Uint8Array(), 'x');
    expect(host.calls[0]?.args).toEqual({ data: [], filename: 'x' });
    await expect(commands.stopSystemRecording()).resolves.toBe('/r/Desktop.wav');
  });

  it('carries the two size limits of the upload view', () => {
    expect([commands.DESKTOP_MAX_FILE_SIZE_GB, commands.MIN_DISK_SPACE_GB]).toEqual([50.2, 5]);
  });
});
