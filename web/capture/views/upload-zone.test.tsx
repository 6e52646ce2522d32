import { act, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useTranscriptStore } from '../../shell/store';
import { MEDIA_EXTENSIONS } from './upload/file-checks';
import { UploadZone } from './upload-zone';
import {
  listed,
  press,
  RECORDINGS,
  renderView,
  settle,
  setUpViewWorld,
  shownToast,
  tearDownViewWorld,
  viewState,
  type ViewWorld,
} from './test-support';

let w: ViewWorld;

beforeEach(() => {
  w = setUpViewWorld();
});
afterEach(tearDownViewWorld);

const mount = () => renderView(<UploadZone isMobile={false} />);
const state = () => viewState('upload-zone');
const source = (name: string, bytes = 10_000_000) => {
  const path = `/home/u/Videos/${name}`;
  w.world.sizes.set(path, bytes);
  return path;
};
const drop = async (paths: string[]) => {
  act(() => {
    w.host.emit('window://drag-drop', { type: 'enter', paths, position: { x: 5, y: 5 } });
    w.host.emit('window://drag-drop', { type: 'over', position: { x: 5, y: 5 } });
    w.host.emit('window://drag-drop', { type: 'drop', paths, position: { x: 5, y: 5 } });
  });
  await settle();
};
const converted = () => w.callsOf('convert_uploaded_file').map((args) => args?.['sourcePath']);

describe('UploadZone drops and picks', () => {
  it('a drop anywhere on the window lights the area while dragged over and runs its files in order', async () => {
    await mount();
    const area = () => document.querySelector('[data-drag-over]');
    act(() => w.host.emit('window://drag-drop', { type: 'over', position: { x: 1, y: 1 } }));
    expect(area()).not.toBeNull();
    act(() => w.host.emit('window://drag-drop', { type: 'leave' }));
    expect(area()).toBeNull();
    await drop([source('a.mov'), source('b.mp3')]);
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/a.mov', '/home/u/Videos/b.mp3']);
    expect(listed().map((entry) => entry.name).sort()).toEqual(['a.mov', 'b.mp3']);
    expect(state()).toBe('idle');
  });

  it('"Browse Files" asks for many files under the two filters', async () => {
    await mount();
    w.host.answer('plugin:dialog|open', { value: null });
    await press('Browse Files');
    expect(w.callsOf('plugin:dialog|open')).toEqual([
      {
        multiple: true,
        filters: [
          { name: 'Audio & Video', extensions: [...MEDIA_EXTENSIONS] },
          { name: 'All Files', extensions: ['*'] },
        ],
      },
    ]);
    expect(MEDIA_EXTENSIONS).toHaveLength(29);
    expect(w.callsOf('get_available_disk_space_gb')).toEqual([]);
  });

  it.each([
    ['one path', (p: string) => p],
    ['a list', (p: string) => [p]],
  ])('"Browse Files" answering %s makes a batch of it', async (_name, answer) => {
    await mount();
    w.host.answer('plugin:dialog|open', { value: answer(source('talk.mkv')) });
    await press('Browse Files');
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/talk.mkv']);
  });

  it('a dialog that cannot open says so', async () => {
    await mount();
    w.host.answer('plugin:dialog|open', { error: 'no portal' });
    await press('Browse Files');
    expect(shownToast()).toMatchObject({ title: 'Failed to open file dialog', description: 'Could not open the file browser. Please try again.' });
  });

  it('stops listening to drops when it unmounts', async () => {
    const view = await mount();
    view.unmount();
    await drop([source('a.mov')]);
    expect(w.callsOf('get_available_disk_space_gb')).toEqual([]);
  });
});

describe('UploadZone checks before a batch', () => {
  it('3.42 GB free: the refusal shows 3.4 and no file is touched', async () => {
    w.world.freeGb = 3.42;
    await mount();
    await drop([source('a.mov')]);
    expect(shownToast()).toMatchObject({
      title: 'Not enough disk space',
      description: 'Only 3.4 GB free. At least 5 GB is required to process files.',
      variant: 'destructive',
    });
    expect(w.callsOf('get_file_size_mb')).toEqual([]);
    expect(useTranscriptStore.getState().fileQueueCount).toBe(0);
  });

  it('just under the size limit passes; just over opens the size dialog (the last such size) while the others run', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await drop([source('big.mov', 53_901_839_565), source('ok.mov', 53_901_839_564), source('bigger.mov', 60 * 2 ** 30)]);
    expect(screen.getByText('File too large')).toBeTruthy();
    expect(screen.getByText(/This file is 60\.0 GB/)).toBeTruthy();
    expect(converted()).toEqual(['/home/u/Videos/ok.mov']);
    expect(useTranscriptStore.getState().fileQueueCount).toBe(1);
    release();
    await settle(10_000);
  });

  it('an unreadable file is named and left out; the count rises by the others', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await drop([source('a.mov'), '/home/u/Videos/gone.mov', source('c.mov')]);
    expect(shownToast()).toMatchObject({ title: 'Cannot read file', description: 'Could not access gone.mov' });
    expect(useTranscriptStore.getState().fileQueueCount).toBe(2);
    release();
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/a.mov', '/home/u/Videos/c.mov']);
  });

  it('with every path left out nothing starts', async () => {
    await mount();
    await drop(['/home/u/gone-1.mov', '/home/u/gone-2.mov']);
    expect(state()).toBe('idle');
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
  });
});

describe('UploadZone while a batch runs', () => {
  it('shows the stage of the file in hand and "Stop queue"; a drop joins the running batch', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await drop([source('a.mov')]);
    expect(state()).toBe('busy');
    expect(screen.getByText('Uploading...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Browse Files' })).toBeNull();
    await drop([source('b.mov')]);
    expect(useTranscriptStore.getState().fileQueueCount).toBe(2);
    release();
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/a.mov', '/home/u/Videos/b.mov']);
    expect(state()).toBe('idle');
    expect(useTranscriptStore.getState().fileQueueCount).toBe(0);
  });

  it('"Stop queue" while the first of two uploads: cancelled quietly, the second never starts, the MP3 kept', async () => {
    await mount();
    const release = w.hold('plugin:fs|read_file');
    await drop([source('a.mov'), source('b.mov')]);
    await press('Stop queue');
    expect(screen.getByText('Stopping...')).toBeTruthy();
    expect(useTranscriptStore.getState().fileQueueCount).toBe(1);
    release();
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/a.mov']);
    expect(w.service.outcomes()).toEqual(['cancelled']);
    expect(shownToast()).toBeNull();
    expect(useTranscriptStore.getState().fileQueueCount).toBe(0);
    expect(w.callsOf('delete_recording')).toEqual([]);
  });

  it('"Stop queue" is not offered while the last file is transcribing', async () => {
    await mount();
    w.service.always('GET /api/job-status/:id', { body: { status: 'processing' } });
    await drop([source('a.mov')]);
    await settle(100);
    expect(screen.getByText('Transcribing...')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Stop queue' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a time shortfall on one file keeps the batch busy until its end', async () => {
    w.service.balance = { plan: 'kite', transcription_minutes_remaining: 5 };
    w.world.recordingBytes = 8_000 * 60 * 30;
    await mount();
    let whileSecond: string | null = null;
    w.host.answer('convert_uploaded_file', ({ sourcePath }) => {
      if (String(sourcePath).endsWith('b.mov')) whileSecond = state();
      const name = String(sourcePath).split('/').pop()!.replace('.mov', '.mp3');
      w.world.sizes.set(`${RECORDINGS}/${name}`, w.world.recordingBytes);
      return name;
    });
    await drop([source('a.mov'), source('b.mov')]);
    await settle(10_000);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(whileSecond).toBe('busy');
    expect(listed().map((entry) => entry.errorMessage)).toEqual(['Not enough transcription time', 'Not enough transcription time']);
  });

  it('a refusal for lack of time on the first of three counts the others off unrun', async () => {
    w.service.always('POST /api/transcribe-job', { status: 403, body: { error: 'Insufficient time' } });
    await mount();
    await drop([source('a.mov'), source('b.mov'), source('c.mov')]);
    await settle(10_000);
    expect(converted()).toEqual(['/home/u/Videos/a.mov']);
    expect(state()).toBe('idle');
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
  });

  it('goes on when the view unmounts', async () => {
    const view = await mount();
    const release = w.hold('plugin:fs|read_file');
    await drop([source('a.mov'), source('b.mov')]);
    view.unmount();
    release();
    await settle(10_000);
    expect(listed()).toHaveLength(2);
  });
});
