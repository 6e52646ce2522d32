// For the capture views' tests: a host that keeps a recording state the way the real one does (a second start is
// refused, a stop of nothing fails "not active"), the service behind fetch, a signed-in session, and a render
// of a view inside the balance provider that the signed-in layout gives it.
import { act, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';

import { createMemorySecretStore, setHostBridge, setSecretStore } from '../../platform';
import { createFakeHost, type FakeAnswerFunction, type FakeHost } from '../../platform/fake-host';
import { BalanceProvider } from '../../shell/account/balance';
import { clearSession, saveSession } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { currentToasts, dismissToast } from '../../shell/toast/toast-store';
import { resetCaptureWork } from '../pipeline';
import { FakeService } from '../pipeline/test-support';
import type { Microphone } from '../types';

export const RECORDINGS = '/data/Quellary/recordings';
export const MIB = 1_048_576;

/** What the test host knows and answers; a test changes it as it goes. */
export interface HostWorld {
  microphones: Microphone[] | (() => never);
  freeGb: number;
  /** Bytes of each file by path; the recordings the host makes get `recordingBytes`. */
  sizes: Map<string, number>;
  recordingBytes: number;
  mic: { active: boolean; paused: boolean };
  live: { active: boolean; paused: boolean; mix: boolean };
  /** Paths the stops handed out, in order. */
  stopped: string[];
}

export interface RecordingHost {
  host: FakeHost;
  /** Holds the next answers of a command until the returned function gives its own answer. */
  hold(cmd: string): (value?: unknown) => void;
  world: HostWorld;
  /** The calls of one command, with their arguments. */
  callsOf(cmd: string): Array<Record<string, unknown> | undefined>;
  /** The command names in call order, of those given. */
  order(...cmds: string[]): string[];
}

export function recordingHost(): RecordingHost {
  let made = 0;
  const world: HostWorld = {
    microphones: [
      { id: 'mic-a', name: 'Desk Mic (Default)' },
      { id: 'mic-b', name: 'Headset' },
    ],
    freeGb: 100,
    sizes: new Map(),
    recordingBytes: 4_800_000,
    mic: { active: false, paused: false },
    live: { active: false, paused: false, mix: false },
    stopped: [],
  };
  const recordingPath = (word: string) => {
    made += 1;
    const path = `${RECORDINGS}/2026-12-15 10-00-0${made} ${word}.mp3`;
    world.sizes.set(path, world.recordingBytes);
    world.stopped.push(path);
    return path;
  };
  const active = (which: 'mic' | 'live') => {
    if (!world[which].active) throw which === 'mic' ? 'Microphone recording is not active' : 'System recording is not active';
  };
  const answers: Record<string, FakeAnswerFunction> = {
      get_microphones: () => (typeof world.microphones === 'function' ? world.microphones() : world.microphones),
      get_available_disk_space_gb: () => world.freeGb,
      get_recordings_dir_path: () => RECORDINGS,
      get_file_size_mb: ({ filePath }) => {
        const bytes = world.sizes.get(String(filePath));
        if (bytes === undefined) throw `Failed to get file metadata: No such file or directory (os error 2)`;
        return bytes / MIB;
      },
      start_mic_recording: () => {
        if (world.mic.active) throw 'Microphone recording already in progress';
        world.mic = { active: true, paused: false };
        return `Microphone recording started: ${RECORDINGS}/rec Mic.wav`;
      },
      pause_mic_recording: () => {
        active('mic');
        world.mic.paused = true;
        return null;
      },
      resume_mic_recording: () => {
        active('mic');
        world.mic.paused = false;
        return null;
      },
      stop_mic_recording: () => {
        active('mic');
        world.mic = { active: false, paused: false };
        return recordingPath('Mic');
      },
      start_system_recording: ({ micEnabled }) => {
        if (world.live.active) throw 'System recording already in progress';
        world.live = { active: true, paused: false, mix: micEnabled === true };
        return `System recording started: ${RECORDINGS}/rec Desktop.wav`;
      },
      pause_system_recording: () => {
        active('live');
        world.live.paused = true;
        return null;
      },
      resume_system_recording: () => {
        active('live');
        world.live.paused = false;
        return null;
      },
      stop_system_recording: () => {
        active('live');
        world.live = { active: false, paused: false, mix: false };
        return recordingPath('Desktop');
      },
      set_system_mic_enabled: ({ enabled }) => {
        world.live.mix = enabled === true;
        return null;
      },
      start_tray_animation: () => null,
      stop_tray_animation: () => null,
      request_screen_recording_permission: () => true,
      open_screen_recording_settings: () => null,
      convert_uploaded_file: ({ sourcePath }) => {
        const stem = String(sourcePath).split('/').pop()!.replace(/\.[^.]*$/, '');
        world.sizes.set(`${RECORDINGS}/${stem}.mp3`, world.recordingBytes);
        return `${stem}.mp3`;
      },
      'plugin:fs|read_file': () => new Uint8Array(1024).buffer,
  };
  const host = createFakeHost({ answers });
  const hold = (cmd: string) => {
    const original = answers[cmd] ?? (() => null);
    let release: (value?: unknown) => void = () => {};
    const held = new Promise<unknown>((resolve) => (release = resolve));
    host.answer(cmd, (args, body) => held.then((value) => (value === undefined ? original(args, body) : value)));
    return (value?: unknown) => release(value);
  };
  return {
    host,
    world,
    hold,
    callsOf: (cmd) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    order: (...cmds) => host.calls.map((call) => call.cmd).filter((cmd) => cmds.includes(cmd)),
  };
}

export const SESSION_USER = {
  token: 'local-token-kite',
  userId: 'user-kite',
  email: 'kite@quellary.test',
  name: 'Kai',
  image: null,
  plan: 'kite',
};

export interface ViewWorld extends RecordingHost {
  service: FakeService;
}

/** A signed-in interface with the recording host and the service; fake timers from here on. */
export function setUpViewWorld(): ViewWorld {
  vi.useFakeTimers();
  localStorage.clear();
  setSecretStore(createMemorySecretStore());
  saveSession(SESSION_USER);
  const recording = recordingHost();
  setHostBridge(recording.host);
  const service = new FakeService();
  useTranscriptStore.setState({ recordings: [], selectedTranscript: null, isTranscribing: false, fileQueueCount: 0 });
  resetCaptureWork();
  dismissToast();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  return { ...recording, service };
}

export function tearDownViewWorld(): void {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHostBridge(null);
  clearSession();
}

/** Lets the host's answers, the service's replies and the timers due by then run. */
export const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

export async function renderView(view: ReactElement) {
  const rendered = render(<BalanceProvider>{view}</BalanceProvider>);
  await settle();
  return rendered;
}

/** The toast shown now: its title and description as text, its variant and whether it stays. */
export function shownToast() {
  const [shown] = currentToasts().filter((toast) => toast.open);
  if (!shown) return null;
  return {
    title: shown.title === undefined ? undefined : String(shown.title),
    description: shown.description === undefined ? undefined : String(shown.description),
    variant: shown.variant ?? 'default',
    persistent: shown.persistent === true,
  };
}

/** The state a view's root says it is in. */
export function viewState(name: string): string | null {
  return document.querySelector(`[data-view="${name}"]`)?.getAttribute('data-state') ?? null;
}

export const press = async (name: string) => {
  act(() => screen.getByRole('button', { name }).click());
  await settle();
};

export function localMap(): Record<string, Record<string, unknown>> {
  return JSON.parse(localStorage.getItem('quellary_local_recordings') ?? '{}') as Record<string, Record<string, unknown>>;
}

export function listed() {
  return useTranscriptStore.getState().recordings;
}
