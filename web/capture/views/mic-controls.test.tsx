import { act, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useTranscriptStore } from '../../shell/store';
import { captureWorkOf } from '../pipeline';
import { MicControls } from './mic-controls';
import { AUTO_STOP_SECONDS } from './recorder/elapsed';
import type { RecorderState } from './recorder-state';
import {
  listed,
  localMap,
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

const mount = () => renderView(<MicControls onRecordingStateChange={(state) => reported.push(state)} />);
const elapsedText = () => document.querySelector('[data-elapsed]')?.textContent;
const state = () => viewState('mic-controls');

describe('MicControls state machine', () => {
  type Step = 'start' | 'pause' | 'resume' | 'stop';
  const buttons: Record<Step, string> = {
    start: 'Start recording',
    pause: 'Pause recording',
    resume: 'Resume recording',
    stop: 'Stop recording',
  };
  it.each<[string, (w: ViewWorld) => void, Step[], string, string | null]>([
    ['idle, start: recording', () => {}, ['start'], 'recording', null],
    ['recording, pause: paused', () => {}, ['start', 'pause'], 'paused', null],
    ['paused, resume: recording', () => {}, ['start', 'pause', 'resume'], 'recording', null],
    ['start with too little disk: idle', (w) => (w.world.freeGb = 4.96), ['start'], 'idle', 'Not enough disk space'],
    [
      'start refused by the host: idle',
      (w) => (w.world.mic.active = true),
      ['start'],
      'idle',
      "Couldn't start recording",
    ],
    [
      'pause refused by the host: still recording',
      (w) => w.host.answer('pause_mic_recording', { error: 'Microphone recording is not active' }),
      ['start', 'pause'],
      'recording',
      null,
    ],
    ['stop: processing, then idle once the run ends', () => {}, ['start', 'stop'], 'idle', null],
    ['stop from paused: as from recording', () => {}, ['start', 'pause', 'stop'], 'idle', null],
  ])('%s', async (_name, arrange, steps, expected, toastTitle) => {
    await mount();
    arrange(w);
    for (const step of steps) await press(buttons[step]);
    expect(shownToast()?.title).toBe(toastTitle ?? undefined);
    await settle(10_000);
    expect(state()).toBe(expected);
  });

  it('reports idle at mount and every change, with processing counted as idle', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await press('Start recording');
    await press('Pause recording');
    await press('Resume recording');
    await press('Stop recording');
    expect(state()).toBe('processing');
    release();
    await settle(10_000);
    expect(reported).toEqual(['idle', 'recording', 'paused', 'recording', 'idle']);
  });

  it('refuses 4.96 GB free against 5 GB with the rounded figures, without asking the host to record', async () => {
    await mount();
    w.world.freeGb = 4.96;
    await press('Start recording');
    expect(shownToast()).toMatchObject({
      description: 'Only 5.0 GB free. At least 5 GB is required to start recording.',
      variant: 'destructive',
    });
    expect(w.callsOf('start_mic_recording')).toEqual([]);
  });

  it('a stopped recording is transcribed and listed, the shared flags set while it runs', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await press('Start recording');
    await press('Stop recording');
    expect(screen.getByText('Uploading...')).toBeTruthy();
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: true, fileQueueCount: 1 });
    release();
    await settle(10_000);
    expect(listed()).toEqual([expect.objectContaining({ name: '2026-12-15 10-00-01 Mic.mp3', hasTranscript: true })]);
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
    // 4,800,000 bytes at 8,000 a second, whatever the timer showed.
    expect(w.service.bodies('POST /api/transcripts')).toEqual([expect.objectContaining({ duration: 600 / 3600 })]);
  });
});

describe('MicControls guards', () => {
  it('a double click on stop runs one stop and one run, with no failure', async () => {
    await mount();
    await press('Start recording');
    const stop = screen.getByRole('button', { name: 'Stop recording' });
    act(() => {
      stop.click();
      stop.click();
    });
    await settle(10_000);
    expect(w.callsOf('stop_mic_recording')).toHaveLength(1);
    expect(w.service.bodies('POST /api/transcripts')).toHaveLength(1);
    expect(shownToast()?.title).not.toBe('Upload failed');
  });

  it('presses of start while a start is pending reach the host once', async () => {
    await mount();
    let answer: (value: unknown) => void = () => {};
    w.host.answer('start_mic_recording', () => new Promise((resolve) => (answer = resolve)));
    const start = screen.getByRole('button', { name: 'Start recording' });
    act(() => start.click());
    await settle();
    act(() => start.click());
    await settle();
    answer('Microphone recording started: x');
    await settle();
    expect(w.callsOf('start_mic_recording')).toHaveLength(1);
    expect(state()).toBe('recording');
    expect(shownToast()).toBeNull();
  });
});

describe('MicControls timer', () => {
  it('shows recorded time from the clock, standing still while paused', async () => {
    await mount();
    await press('Start recording');
    await settle(65_050);
    expect(elapsedText()).toBe('01:05');
    await press('Pause recording');
    await settle(30_000);
    expect(elapsedText()).toBe('01:05');
    await press('Resume recording');
    await settle(3_660_000);
    expect(elapsedText()).toBe('01:02:05');
  });

  it('stops by itself at 4 hours of recorded time, pauses pushing it later, never while paused', async () => {
    await mount();
    await press('Start recording');
    await settle(60_000);
    await press('Pause recording');
    // Paused well past 4 hours of wall time: no stop.
    await settle(AUTO_STOP_SECONDS * 1000);
    expect(w.callsOf('stop_mic_recording')).toEqual([]);
    await press('Resume recording');
    await settle((AUTO_STOP_SECONDS - 60) * 1000 - 1_000);
    expect(w.callsOf('stop_mic_recording')).toEqual([]);
    await settle(1_200);
    expect(w.callsOf('stop_mic_recording')).toHaveLength(1);
    await settle(10_000);
    expect(w.callsOf('stop_mic_recording')).toHaveLength(1);
    expect(state()).toBe('idle');
  });
});

describe('MicControls devices', () => {
  it('reads the list every 5 s; an unplugged choice moves to the first listed', async () => {
    await mount();
    expect(w.callsOf('get_microphones')).toHaveLength(1);
    w.world.microphones = [
      { id: 'mic-b', name: 'Headset' },
      { id: 'mic-a', name: 'Desk Mic (Default)' },
    ];
    await settle(5_000);
    expect(w.callsOf('get_microphones')).toHaveLength(2);
    // Still the desk microphone, now second in the list.
    await press('Start recording');
    expect(w.callsOf('start_mic_recording')).toEqual([{ deviceId: 'mic-a' }]);
    await press('Stop recording');
    await settle(10_000);

    w.world.microphones = [{ id: 'mic-b', name: 'Headset' }];
    await settle(5_000);
    await press('Start recording');
    expect(w.callsOf('start_mic_recording').at(-1)).toEqual({ deviceId: 'mic-b' });
  });

  it.each([
    ['an empty list', () => []],
    [
      'a failing first read',
      () => {
        throw 'no sound server';
      },
    ],
  ])('%s: no select, and a start passes the default device', async (_name, microphones) => {
    w.world.microphones = microphones as () => never;
    await mount();
    expect(screen.queryByRole('combobox', { name: 'Microphone' })).toBeNull();
    await press('Start recording');
    expect(w.callsOf('start_mic_recording')).toEqual([{ deviceId: '' }]);
  });
});

describe('MicControls and a recording without its view', () => {
  it('unmounting while recording stops the host and keeps the file as saved locally', async () => {
    const view = await mount();
    await press('Start recording');
    await press('Pause recording');
    view.unmount();
    await settle();
    expect(w.world.mic.active).toBe(false);
    const [path] = w.world.stopped;
    expect(localMap()).toEqual({
      [path!.split('/').pop()!]: {
        status: 'saved_locally',
        language: 'auto',
        outputFormat: 'plain',
        enableDiarization: false,
        durationSeconds: 600,
      },
    });
  });

  it('a start that answers after the view went is stopped and kept', async () => {
    const view = await mount();
    let answer: (value: unknown) => void = () => {};
    w.host.answer('start_mic_recording', () => new Promise((resolve) => (answer = resolve)));
    await press('Start recording');
    view.unmount();
    w.world.mic.active = true;
    answer('Microphone recording started: x');
    await settle();
    expect(w.world.mic.active).toBe(false);
    expect(Object.values(localMap())).toEqual([expect.objectContaining({ status: 'saved_locally' })]);
  });

  it('a view that mounts after a reload stops the recording the page before left running, and lists it', async () => {
    // The page before started a recording and went without its views unmounting; the host records on.
    const before = await mount();
    await press('Start recording');
    const running = localStorage.getItem('quellary_mic_recording_running');
    before.unmount();
    await settle();
    w.world.mic.active = true;
    localStorage.setItem('quellary_mic_recording_running', running ?? '');
    localStorage.removeItem('quellary_local_recordings');

    await mount();
    expect(w.world.mic.active).toBe(false);
    expect(listed()).toEqual([
      expect.objectContaining({ name: w.world.stopped[1]!.split('/').pop(), errorMessage: 'Saved locally', isVirtual: true }),
    ]);
    expect(Object.values(localMap())).toEqual([expect.objectContaining({ status: 'saved_locally' })]);
    await press('Start recording');
    expect(state()).toBe('recording');
  });

  it('a mount with nothing left running records nothing', async () => {
    await mount();
    expect(w.callsOf('stop_mic_recording')).toEqual([]);
    expect(localMap()).toEqual({});
  });
});

describe('MicControls cancel', () => {
  it('while uploading: the upload is cancelled quietly, the recording stays listed as nothing new', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await press('Start recording');
    await press('Stop recording');
    await settle();
    expect(screen.getByText('Uploading...')).toBeTruthy();
    await press('Stop');
    expect(state()).toBe('idle');
    expect(captureWorkOf('mic')).toEqual({ active: false, pending: 0 });
    release();
    await settle(10_000);
    expect(w.service.outcomes()).toEqual(['cancelled']);
    expect(w.service.routes()).not.toContain('POST /api/transcribe-job');
    expect(shownToast()).toBeNull();
  });

  it('the cancel is not offered while the job runs', async () => {
    await mount();
    w.service.always('GET /api/job-status/:id', { body: { status: 'processing' } });
    await press('Start recording');
    await press('Stop recording');
    await settle(100);
    expect(screen.getByText('Transcribing...')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Stop' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
