import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useTranscriptStore } from '../../shell/store';
import { AUTO_STOP_SECONDS } from './recorder/elapsed';
import type { RecorderState } from './recorder-state';
import { CAPTURE_EVENT_TOASTS, SystemAudio } from './system-audio';
import {
  listed,
  localMap,
  MIB,
  press,
  renderView,
  settle,
  setUpViewWorld,
  shownToast,
  tearDownViewWorld,
  viewState,
  type ViewWorld,
} from './test-support';

let w: ViewWorld;
let reported: RecorderState[];

beforeEach(() => {
  w = setUpViewWorld();
  reported = [];
});
afterEach(tearDownViewWorld);

const mount = () => renderView(<SystemAudio onRecordingStateChange={(state) => reported.push(state)} />);
const state = () => viewState('system-audio');
const micBox = () => screen.queryByRole('checkbox', { name: 'Mic' });
const dialogOpen = () => screen.queryByText('Recording complete') !== null;
const choose = (action: 'save' | 'transcribe') => localStorage.setItem('quellary_post_recording_action', action);
const fileName = (path: string | undefined) => path?.split('/').pop();

async function record(seconds = 1) {
  await press('Start live recording');
  await settle(seconds * 1000 + 50);
}

describe('SystemAudio state machine', () => {
  it.each<[string, () => void, string[], string, boolean]>([
    ['idle, start: recording', () => {}, ['Start live recording'], 'recording', false],
    ['recording, pause: paused', () => {}, ['Start live recording', 'Pause recording'], 'paused', false],
    ['paused, resume: recording', () => {}, ['Start live recording', 'Pause recording', 'Resume recording'], 'recording', false],
    ['stop, no choice stored: choosing', () => {}, ['Start live recording', 'Stop recording'], 'processing', true],
    ['stop, "save" stored: idle', () => choose('save'), ['Start live recording', 'Stop recording'], 'idle', false],
    ['stop, "transcribe" stored: the run, then idle', () => choose('transcribe'), ['Start live recording', 'Stop recording'], 'idle', false],
    [
      'stop, any other value stored: choosing',
      () => localStorage.setItem('quellary_post_recording_action', 'later'),
      ['Start live recording', 'Stop recording'],
      'processing',
      true,
    ],
    ['stop from paused: as from recording', () => {}, ['Start live recording', 'Pause recording', 'Stop recording'], 'processing', true],
  ])('%s', async (_name, arrange, steps, expected, asks) => {
    arrange();
    await mount();
    for (const step of steps) await press(step);
    await settle(10_000);
    expect(state()).toBe(expected);
    expect(dialogOpen()).toBe(asks);
  });

  it('runs the tray animation from the start to the first step of the stop, through a pause', async () => {
    await mount();
    await press('Start live recording');
    await press('Pause recording');
    await press('Resume recording');
    await press('Stop recording');
    expect(w.order('start_system_recording', 'start_tray_animation', 'stop_tray_animation', 'stop_system_recording')).toEqual([
      'start_system_recording',
      'start_tray_animation',
      'stop_tray_animation',
      'stop_system_recording',
    ]);
    expect(reported).toEqual(['idle', 'recording', 'paused', 'recording', 'idle']);
  });

  it('a failing stop says so and returns to idle', async () => {
    await mount();
    await press('Start live recording');
    w.host.answer('stop_system_recording', { error: 'Recording stopped but no file path available' });
    await press('Stop recording');
    expect(state()).toBe('idle');
    expect(shownToast()).toMatchObject({ title: "Couldn't save the recording", variant: 'destructive' });
  });
});

describe('SystemAudio start refusals', () => {
  it.each([
    ['PERMISSION_DENIED: screen capture', true],
    ['The user declined TCCs for application', true],
    ['Failed: DECLINED', true],
    ['no shareable content', true],
    ['Пользователь отклонил запрос', true],
    ['permission_denied', false],
    ['System recording already in progress', false],
  ])('%s: permission dialog %s', async (text, permission) => {
    await mount();
    w.host.answer('start_system_recording', { error: text });
    await press('Start live recording');
    expect(state()).toBe('idle');
    expect(screen.queryByText('Allow live recording') !== null).toBe(permission);
    expect(w.callsOf('request_screen_recording_permission')).toHaveLength(permission ? 1 : 0);
    expect(shownToast()?.title).toBe(permission ? undefined : "Couldn't start recording");
  });

  it('4.96 GB free against 5 GB: refused with the rounded figures', async () => {
    w.world.freeGb = 4.96;
    await mount();
    await press('Start live recording');
    expect(shownToast()?.description).toBe('Only 5.0 GB free. At least 5 GB is required to start recording.');
    expect(w.callsOf('start_system_recording')).toEqual([]);
  });

  it('the permission dialog opens the settings and stays', async () => {
    await mount();
    w.host.answer('start_system_recording', { error: 'PERMISSION_DENIED' });
    await press('Start live recording');
    await press('Open System Settings');
    expect(w.callsOf('open_screen_recording_settings')).toHaveLength(1);
    expect(screen.getByText('Allow live recording')).toBeTruthy();
  });
});

describe('SystemAudio after the stop', () => {
  it.each([
    [598, 600],
    [610, 610],
  ])('after %i timer seconds with a 4,800,000-byte file the recording lasts %i s', async (timer, expected) => {
    choose('save');
    await mount();
    await press('Start live recording');
    await settle(timer * 1000 + 50);
    await press('Stop recording');
    expect(Object.values(localMap())).toEqual([expect.objectContaining({ durationSeconds: expected })]);
  });

  it('"save" keeps the file unsent: marked, listed as saved locally, selected, and said', async () => {
    choose('save');
    await mount();
    await record();
    await press('Stop recording');
    const name = fileName(w.world.stopped[0]);
    expect(localMap()).toEqual({
      [name!]: { status: 'saved_locally', language: 'auto', outputFormat: 'plain', enableDiarization: false, durationSeconds: 600 },
    });
    expect(listed()).toEqual([
      expect.objectContaining({
        name,
        status: 'pending_upload',
        errorMessage: 'Saved locally',
        isFailed: false,
        canRetry: true,
        isVirtual: true,
        localFilePath: w.world.stopped[0],
        duration_hours: 600 / 3600,
      }),
    ]);
    expect(useTranscriptStore.getState().selectedTranscript).toMatchObject({ filename: name });
    expect(shownToast()).toEqual({ title: 'Recording saved', description: 'File saved to recordings folder.', variant: 'default', persistent: false });
    expect(w.service.routes()).not.toContain('POST /api/transcripts');
  });

  it('the dialog shows the length and size; its cross saves locally and stores nothing, even ticked', async () => {
    w.world.recordingBytes = 5 * MIB;
    await mount();
    await record();
    await press('Stop recording');
    expect(screen.getByText('10:55 (5.0 MB)')).toBeTruthy();
    act(() => screen.getByRole('checkbox', { name: "Don't show this again" }).click());
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await settle();
    expect(dialogOpen()).toBe(true);
    await press('Close');
    expect(dialogOpen()).toBe(false);
    expect(localStorage.getItem('quellary_post_recording_action')).toBeNull();
    expect(Object.values(localMap())).toEqual([expect.objectContaining({ status: 'saved_locally' })]);
  });

  it('"Start transcription" with the tick stores the choice and transcribes the recording to the list', async () => {
    await mount();
    await record();
    await press('Stop recording');
    act(() => screen.getByRole('checkbox', { name: "Don't show this again" }).click());
    await press('Start transcription');
    await settle(10_000);
    expect(localStorage.getItem('quellary_post_recording_action')).toBe('transcribe');
    expect(listed()).toEqual([expect.objectContaining({ name: fileName(w.world.stopped[0]), hasTranscript: true })]);
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
    expect(state()).toBe('idle');
  });

  it('a cancel while converting shows idle at once, and the choice follows when the file is ready', async () => {
    await mount();
    await record();
    const release = w.hold('stop_system_recording');
    await press('Stop recording');
    expect(screen.getByText('Converting...')).toBeTruthy();
    await press('Stop');
    expect(state()).toBe('idle');
    // The host is still finishing: no second recording starts over it.
    expect((screen.getByRole('button', { name: 'Start live recording' }) as HTMLButtonElement).disabled).toBe(true);
    release();
    await settle();
    expect(dialogOpen()).toBe(true);
  });
});

describe('SystemAudio microphone mix', () => {
  it('"Mic" flipped while recording is applied at once and stored; in idle it waits for the start', async () => {
    await mount();
    expect((micBox() as HTMLButtonElement).getAttribute('aria-checked')).toBe('true');
    act(() => micBox()!.click());
    await settle();
    expect(localStorage.getItem('systemMicEnabled')).toBe('false');
    expect(w.callsOf('set_system_mic_enabled')).toEqual([]);
    await press('Start live recording');
    expect(w.callsOf('start_system_recording')).toEqual([{ micDeviceId: 'mic-a', micEnabled: false }]);
    act(() => micBox()!.click());
    await settle();
    act(() => micBox()!.click());
    await settle();
    expect(w.callsOf('set_system_mic_enabled')).toEqual([
      { enabled: true, micDeviceId: 'mic-a' },
      { enabled: false, micDeviceId: 'mic-a' },
    ]);
  });

  it('a stored device that is no longer listed gives the first, and the stored value stays', async () => {
    localStorage.setItem('systemMicDeviceId', 'gone');
    localStorage.setItem('systemMicEnabled', 'true');
    await mount();
    await press('Start live recording');
    expect(w.callsOf('start_system_recording')).toEqual([{ micDeviceId: 'mic-a', micEnabled: true }]);
    expect(localStorage.getItem('systemMicDeviceId')).toBe('gone');
    expect(w.callsOf('get_microphones')).toHaveLength(1);
  });

  it('with no microphone listed there is no select, and a start passes the default', async () => {
    w.world.microphones = [];
    await mount();
    expect(screen.queryByRole('combobox', { name: 'Microphone' })).toBeNull();
    await press('Start live recording');
    expect(w.callsOf('start_system_recording')).toEqual([{ micDeviceId: '', micEnabled: true }]);
  });
});

describe('SystemAudio host events', () => {
  it.each(Object.entries(CAPTURE_EVENT_TOASTS))('%s raises its toast and leaves the recording alone', async (event, expected) => {
    await mount();
    await record(3);
    act(() => w.host.emit(event, null));
    expect(shownToast()).toEqual({
      title: expected.title,
      description: expected.description,
      variant: expected.variant ?? 'default',
      persistent: expected.persistent === true,
    });
    expect(state()).toBe('recording');
    expect(document.querySelector('[data-elapsed]')?.textContent).toBe('00:03');
  });

  it('system-mic-failed turns "Mic" off for this view only; the stored value stays', async () => {
    await mount();
    await press('Start live recording');
    act(() => w.host.emit('system-mic-failed', null));
    expect(micBox()!.getAttribute('aria-checked')).toBe('false');
    expect(localStorage.getItem('systemMicEnabled')).toBeNull();
    choose('save');
    await press('Stop recording');
    await press('Start live recording');
    expect(w.callsOf('start_system_recording').at(-1)).toMatchObject({ micEnabled: false });
  });

  it('listens for as long as it is mounted', async () => {
    const view = await mount();
    view.unmount();
    act(() => w.host.emit('system-audio-device-lost', null));
    expect(shownToast()).toBeNull();
  });
});

describe('SystemAudio guards and a recording without its view', () => {
  it('a double click on stop stops once; the automatic stop at 4 hours never races it', async () => {
    choose('save');
    await mount();
    await press('Start live recording');
    const stop = screen.getByRole('button', { name: 'Stop recording' });
    act(() => {
      stop.click();
      stop.click();
    });
    await settle();
    expect(w.callsOf('stop_system_recording')).toHaveLength(1);
    expect(shownToast()?.title).toBe('Recording saved');

    await press('Start live recording');
    await settle(AUTO_STOP_SECONDS * 1000 + 200);
    expect(w.callsOf('stop_system_recording')).toHaveLength(2);
    expect(listed()).toHaveLength(2);
  });

  it.each([
    ['recording', ['Start live recording']],
    ['paused', ['Start live recording', 'Pause recording']],
  ])('unmounting while %s stops the host, ends the tray animation and keeps the file', async (_name, steps) => {
    const view = await mount();
    for (const step of steps) await press(step);
    await settle(700_000);
    view.unmount();
    await settle();
    expect(w.world.live.active).toBe(false);
    expect(w.order('stop_tray_animation', 'stop_system_recording')).toEqual(['stop_tray_animation', 'stop_system_recording']);
    expect(localMap()).toEqual({
      [fileName(w.world.stopped[0])!]: expect.objectContaining({ status: 'saved_locally', durationSeconds: steps.length === 1 ? 700 : 600 }),
    });
  });

  it('unmounting with the choice still open keeps the recording as saved locally', async () => {
    const view = await mount();
    await record();
    await press('Stop recording');
    expect(dialogOpen()).toBe(true);
    view.unmount();
    expect(Object.values(localMap())).toEqual([expect.objectContaining({ status: 'saved_locally' })]);
  });

  it('a mount after a reload stops what the page before left recording, lists it, and can record again', async () => {
    const before = await mount();
    await press('Start live recording');
    before.unmount();
    await settle();
    w.world.live.active = true;
    localStorage.setItem('quellary_system_recording_running', 'true');
    localStorage.removeItem('quellary_local_recordings');
    await mount();
    expect(w.world.live.active).toBe(false);
    expect(listed()).toEqual([expect.objectContaining({ errorMessage: 'Saved locally', name: fileName(w.world.stopped[1]) })]);
    await press('Start live recording');
    expect(state()).toBe('recording');
  });
});
