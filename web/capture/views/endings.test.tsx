// How the capture views end a recording or a file short of a transcript: what stays listed, what the local
// recordings map holds, what the user is told, and whether the shared flags are given back.
import { act, screen, type RenderResult } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useTranscriptStore } from '../../shell/store';
import { MicControls } from './mic-controls';
import { SystemAudio } from './system-audio';
import { UploadZone } from './upload-zone';
import {
  listed,
  localMap,
  MIB,
  press,
  RECORDINGS,
  renderView,
  settle,
  setUpViewWorld,
  shownToast,
  tearDownViewWorld,
  type ViewWorld,
} from './test-support';

let w: ViewWorld;

beforeEach(() => {
  w = setUpViewWorld();
});
afterEach(tearDownViewWorld);

/** Four hours of the host's MP3: more than the 3 hours that need the long-file question. */
const FOUR_HOURS_MP3 = 4 * 3600 * 8_000;
const KEPT_WAV = `${RECORDINGS}/2026-12-15 10-00-09 Desktop.wav`;

const fileName = (path: string | undefined) => path?.split('/').pop() ?? '';
const longFileAsked = () => screen.queryByText('File longer than 3 hours') !== null;
const choose = (action: 'save' | 'transcribe') => localStorage.setItem('quellary_post_recording_action', action);

async function recordMic() {
  const view = await renderView(<MicControls />);
  await press('Start recording');
  await settle(2_050);
  return view;
}

async function recordLive() {
  const view = await renderView(<SystemAudio />);
  await press('Start live recording');
  await settle(2_050);
  return view;
}

async function dropFile(name: string) {
  const view = await renderView(<UploadZone isMobile={false} />);
  const path = `/home/u/Videos/${name}`;
  w.world.sizes.set(path, 10_000_000);
  act(() => w.host.emit('window://drag-drop', { type: 'drop', paths: [path], position: { x: 5, y: 5 } }));
  await settle();
  return view;
}

/** The stop of the system recording answers the WAV that a failed conversion left, with the audio in it. */
function keepWavAtStop() {
  w.host.answer('stop_system_recording', () => {
    w.world.live = { active: false, paused: false, mix: false };
    w.world.sizes.set(KEPT_WAV, 3 * MIB);
    w.world.stopped.push(KEPT_WAV);
    return KEPT_WAV;
  });
}

interface Ending {
  /** The status the map holds for the recording, or null for no entry at all. */
  map: Record<string, unknown> | null;
  /** The text of the one entry listed for it, or null for none. */
  listed: string | null;
  toast: [string, string] | null;
  /** Whether a transcript record was asked for. */
  recorded: boolean;
}

const SAVED: Ending = { map: { status: 'saved_locally' }, listed: 'Saved locally', toast: null, recorded: false };
const NOTHING: Ending = { map: null, listed: null, toast: null, recorded: false };

type Road = (w: ViewWorld) => Promise<RenderResult | void>;

const ROADS: Array<[string, Road, Ending]> = [
  [
    'microphone, the long-file question declined',
    async (w) => {
      w.world.recordingBytes = FOUR_HOURS_MP3;
      await recordMic();
      await press('Stop recording');
      expect(longFileAsked()).toBe(true);
      await press('Cancel');
    },
    { ...SAVED, map: { status: 'saved_locally', durationSeconds: 4 * 3600, outputFormat: 'plain', language: 'auto' } },
  ],
  [
    'system audio with "transcribe" stored, the long-file question declined',
    async (w) => {
      w.world.recordingBytes = FOUR_HOURS_MP3;
      choose('transcribe');
      await recordLive();
      await press('Stop recording');
      expect(longFileAsked()).toBe(true);
      await press('Cancel');
    },
    { ...SAVED, map: { status: 'saved_locally', durationSeconds: 4 * 3600 } },
  ],
  [
    'system audio whose writing failed part-way, its audio kept',
    async (w) => {
      choose('save');
      await recordLive();
      act(() => w.host.emit('system-audio-write-failed', null));
      await press('Stop recording');
    },
    { ...SAVED, toast: ['Recording saved', 'File saved to recordings folder.'] },
  ],
  [
    'system audio whose conversion failed, the WAV kept',
    async () => {
      keepWavAtStop();
      await recordLive();
      await press('Stop recording');
      await press('Save locally');
    },
    // 3 MiB of 16 kHz 16-bit audio: 98 s.
    { ...SAVED, map: { status: 'saved_locally', durationSeconds: 98 }, toast: ['Recording saved', 'File saved to recordings folder.'] },
  ],
  [
    'a microphone that could not be opened',
    async (w) => {
      await recordMic();
      w.host.answer('stop_mic_recording', () => {
        w.world.mic = { active: false, paused: false };
        throw 'Failed to create audio client: Connection refused';
      });
      await press('Stop recording');
    },
    { ...NOTHING, toast: ['Recording failed', 'Failed to create audio client: Connection refused'] },
  ],
  [
    'microphone, the view unmounted with the long-file question open',
    async (w) => {
      w.world.recordingBytes = FOUR_HOURS_MP3;
      const view = await recordMic();
      await press('Stop recording');
      expect(longFileAsked()).toBe(true);
      view.unmount();
    },
    SAVED,
  ],
  [
    'system audio, the view unmounted with the long-file question open',
    async (w) => {
      w.world.recordingBytes = FOUR_HOURS_MP3;
      choose('transcribe');
      const view = await recordLive();
      await press('Stop recording');
      expect(longFileAsked()).toBe(true);
      view.unmount();
    },
    SAVED,
  ],
  [
    'system audio, the view unmounted with the post-recording question open',
    async () => {
      const view = await recordLive();
      await press('Stop recording');
      expect(screen.getByText('Recording complete')).toBeTruthy();
      view.unmount();
    },
    SAVED,
  ],
  [
    'the file view unmounted with the long-file question open',
    async (w) => {
      w.world.recordingBytes = FOUR_HOURS_MP3;
      const view = await dropFile('lecture.mkv');
      expect(longFileAsked()).toBe(true);
      view.unmount();
    },
    NOTHING,
  ],
  [
    '"Stop queue" while the file is converted',
    async (w) => {
      const release = w.hold('convert_uploaded_file');
      await dropFile('talk.mov');
      expect(screen.getByText('Converting...')).toBeTruthy();
      await press('Stop queue');
      release();
    },
    NOTHING,
  ],
  [
    'microphone, "Stop" while the recording is converted',
    async (w) => {
      await recordMic();
      const release = w.hold('stop_mic_recording');
      await press('Stop recording');
      expect(screen.getByText('Converting...')).toBeTruthy();
      await press('Stop');
      release();
    },
    SAVED,
  ],
  [
    'system audio with "transcribe" stored, "Stop" while the recording is converted',
    async (w) => {
      choose('transcribe');
      await recordLive();
      const release = w.hold('stop_system_recording');
      await press('Stop recording');
      expect(screen.getByText('Converting...')).toBeTruthy();
      await press('Stop');
      release();
    },
    { ...SAVED, toast: ['Recording saved', 'File saved to recordings folder.'] },
  ],
];

describe('the endings of the capture views short of a transcript', () => {
  it.each(ROADS)('%s', async (_road, road, ending) => {
    await road(w);
    // Toasts go after a few seconds: what the road said is read at once, the rest once everything has ended.
    await settle(500);
    const shown = shownToast();
    expect(shown === null ? null : [shown.title, shown.description]).toEqual(ending.toast);
    await settle(10_000);

    const recording = fileName(w.world.stopped.at(-1));
    const map = localMap();
    if (ending.map === null) expect(map).toEqual({});
    else {
      expect(Object.keys(map)).toEqual([recording]);
      expect(map[recording]).toMatchObject(ending.map);
    }
    const entries = listed();
    if (ending.listed === null) expect(entries).toEqual([]);
    else {
      expect(entries).toEqual([
        expect.objectContaining({ name: recording, errorMessage: ending.listed, isVirtual: true, canRetry: true, localFilePath: w.world.stopped.at(-1) }),
      ]);
    }
    expect(w.service.routes().includes('POST /api/transcripts')).toBe(ending.recorded);
    // Nothing is left holding the flags that keep a session expiry from signing out.
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
  });
});
