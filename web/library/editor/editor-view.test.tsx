import type { Editor } from '@tiptap/core';
import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useTranscriptStore, type SelectedTranscript } from '../../shell/store';
import { currentToasts } from '../../shell/toast/toast-store';
import EditorView from './editor-view';
import { DRAFT_PREFIX, DRAFT_TIMESTAMP_KEY, readUpdatedText, UNSAVED_FLAG_PREFIX, UPDATED_TEXT_PREFIX } from './session-flags';

// The toolbar's translation, versions and share controls have tests of their own and read the balance and the
// service; here they are plain slots, so the editor's requests are the only ones the tests see.
vi.mock('./toolbar-slots', () => ({
  TranslateControls: () => <div data-slot="translate" />,
  VersionsSelect: () => <div data-slot="versions" />,
  ShareControl: () => <div data-slot="share" />,
}));

// A whole editor in jsdom: generous waits, so that a loaded machine slows these tests down without failing them.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

interface Put {
  id: string;
  text: string;
}
let puts: Put[];
let answer: (put: Put) => number;

beforeEach(() => {
  puts = [];
  answer = () => 200;
  localStorage.clear();
  sessionStorage.clear();
  useTranscriptStore.setState({ selectedTranscript: null, recordings: [], playerControls: null, translatingIds: new Set() });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (address: string, init?: RequestInit) => {
      const id = decodeURIComponent(/\/api\/transcripts\/([^/]+)$/.exec(address)?.[1] ?? '');
      if (init?.method === 'PUT' && id) {
        const put = { id, text: (JSON.parse(String(init.body)) as { transcript_text: string }).transcript_text };
        puts.push(put);
        return new Response('nope', { status: answer(put) });
      }
      return new Response('{}', { status: 200 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const NORMAL = 'Anna:\n[00:00:01.000]  Hello there, good morning.\n\n[00:00:04.250]  Welcome back to the show.';
const A: SelectedTranscript = { id: 'a', filename: 'a.mp3', transcript_text: NORMAL, duration: 1, audio_url: 'https://s/a.mp3', raw_transcript_with_timestamps: [{ speaker: 0 }] };
const B: SelectedTranscript = { id: 'b', filename: 'b.mp3', transcript_text: 'Just some words of B.', duration: 1 };

const select = (transcript: SelectedTranscript | null) => act(() => useTranscriptStore.getState().setSelectedTranscript(transcript));
const editorOf = () => (document.querySelector('.ProseMirror') as HTMLElement & { editor: Editor }).editor;
const shown = () => document.querySelector('.ProseMirror')?.textContent ?? '';
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount() {
  const view = render(<EditorView />);
  await waitFor(() => expect(document.querySelector('.ProseMirror')).not.toBeNull());
  return view;
}

async function showTranscript(transcript: SelectedTranscript, words: string) {
  select(transcript);
  await waitFor(() => expect(shown()).toContain(words));
}

function typeAtEnd(text: string) {
  const editor = editorOf();
  act(() => {
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, text);
  });
}

describe('switching transcripts', () => {
  it('saves the one left only when its text changed', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    await showTranscript(B, 'words of B');
    expect(puts).toEqual([]);
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Edited');
    await showTranscript(B, 'words of B');
    await waitFor(() => expect(puts).toHaveLength(1));
    expect(puts[0]).toEqual({ id: 'a', text: `${NORMAL} Edited` });
    await waitFor(() => expect(sessionStorage.getItem(`${UNSAVED_FLAG_PREFIX}a`)).toBeNull());
    expect(useTranscriptStore.getState().selectedTranscript?.id).toBe('b');
    // Saved: going back and away again without edits sends nothing.
    await showTranscript(A, 'Edited');
    await showTranscript(B, 'words of B');
    await flush();
    expect(puts).toHaveLength(1);
    expect(currentToasts()).toEqual([]);
  });

  it('sends the text again after a failed save', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    answer = () => 500;
    await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Edited');
    await showTranscript(B, 'words of B');
    await waitFor(() => expect(puts).toHaveLength(1));
    await flush();
    expect(sessionStorage.getItem(`${UNSAVED_FLAG_PREFIX}a`)).toBe('1');
    await showTranscript(A, 'Edited');
    await showTranscript(B, 'words of B');
    await waitFor(() => expect(puts).toHaveLength(2));
    expect(puts[1]?.text).toBe(`${NORMAL} Edited`);
  });

  it('saves a freshly loaded text that the service stored in another form', async () => {
    await mount();
    await showTranscript({ ...B, transcript_text: 'one\ntwo' }, 'two');
    await showTranscript(A, 'Welcome back');
    await waitFor(() => expect(puts).toEqual([{ id: 'b', text: 'one\n\ntwo' }]));
  });

  it('sends nothing when the selection is cleared, and shows the empty screen read-only', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Edited');
    select(null);
    await waitFor(() => expect(shown()).toBe('Ready for your next transcript.'));
    expect(editorOf().isEditable).toBe(false);
    await showTranscript(B, 'words of B');
    await flush();
    expect(puts).toEqual([]);
  });

  it('gives a transcript selected twice before it was shown no switch save', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    select(B);
    select({ ...A, id: 'c' });
    await waitFor(() => expect(shown()).toContain('Welcome back'));
    await flush();
    expect(puts).toEqual([]);
  });

  it.each<[string, SelectedTranscript, string]>([
    ['a failed transcription', { id: 'f', transcript_text: '[Transcription failed]' }, 'Transcription Failed'],
    ['a failed upload', { id: 'f', isFailed: true, transcript_text: 'x' }, 'Upload Failed'],
    ['a pending transcript', { id: 'f' }, 'If you have a pending file selected'],
  ])('shows %s as a status screen that is never saved', async (_name, transcript, words) => {
    await mount();
    await showTranscript(transcript, words);
    expect(editorOf().isEditable).toBe(false);
    expect(screen.getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(true);
    await showTranscript(B, 'words of B');
    await flush();
    expect(puts).toEqual([]);
  });
});

describe('undo', () => {
  it('never brings back the transcript shown before', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Edited');
    await showTranscript(B, 'words of B');
    act(() => {
      editorOf().commands.undo();
      editorOf().commands.undo();
    });
    expect(shown()).toContain('words of B');
    expect(shown()).not.toContain('Welcome back');
  });
});

describe('long transcripts', () => {
  it.each([
    [3, false],
    [3.01, true],
  ])('with %d hours read-only is %s', async (duration, readOnly) => {
    if (readOnly) localStorage.setItem(`${DRAFT_PREFIX}a`, 'old draft');
    await mount();
    select({ ...A, duration });
    await waitFor(() => expect(document.querySelector('[data-view="read-only-transcript"]') !== null).toBe(readOnly));
    if (readOnly) {
      expect(screen.getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(true);
      expect(screen.getByRole('button', { name: 'Copy' }).hasAttribute('disabled')).toBe(false);
      expect(screen.getByRole('button', { name: /Save as/ }).hasAttribute('disabled')).toBe(false);
      expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBeNull();
    } else {
      await waitFor(() => expect(shown()).toContain('Welcome back'));
    }
  });
});

describe('saving', () => {
  it('saves the document with Save and keeps the saved text across a remount', async () => {
    const first = await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Saved');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(puts).toEqual([{ id: 'a', text: `${NORMAL} Saved` }]));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(false));
    first.unmount();
    // The store still holds the text from before the save; the remount carries the saved one over.
    expect(useTranscriptStore.getState().selectedTranscript?.transcript_text).toBe(NORMAL);
    await mount();
    await waitFor(() => expect(shown()).toContain('Saved'));
    expect(useTranscriptStore.getState().selectedTranscript?.transcript_text).toBe(`${NORMAL} Saved`);
    expect(readUpdatedText('a')).toBeNull();
    await showTranscript(B, 'words of B');
    await flush();
    expect(puts).toHaveLength(1);
  });

  it('tells a refused save and keeps the session text', async () => {
    answer = () => 500;
    await mount();
    await showTranscript(A, 'Welcome back');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(currentToasts()[0]).toMatchObject({ title: 'Save failed', description: 'Failed to save transcript', variant: 'destructive' }));
    expect(sessionStorage.getItem(`${UPDATED_TEXT_PREFIX}a`)).toBe(NORMAL);
    expect(sessionStorage.getItem(`${UNSAVED_FLAG_PREFIX}a`)).toBe('1');
  });
});

describe('a speaker rename after typing', () => {
  // The service's text after the rename: the stored text with the new name, without the typing.
  const RENAMED = NORMAL.replace('Anna:', 'Ben:');

  async function typeThenRename() {
    const view = await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Typed');
    (document.querySelector('.node-speakerLabel .speaker-label-wrapper > span') as HTMLElement).click();
    const field = document.querySelector('.node-speakerLabel input') as HTMLInputElement;
    field.value = 'Ben';
    field.dispatchEvent(new Event('input'));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    await waitFor(() => expect(vi.mocked(fetch).mock.calls.some(([address]) => String(address).endsWith('/rename-speaker'))).toBe(true));
    await waitFor(() => expect(readUpdatedText('a')).toBe(`${RENAMED} Typed`));
    return view;
  }

  it.each<[string, (view: ReturnType<typeof render>) => Promise<unknown>]>([
    // The row of the open transcript clicked, its text as the list holds it after a refresh.
    ['a click on its row', async () => select({ ...A, transcript_text: RENAMED })],
    ['leaving the tab and coming back', async (view) => {
      view.unmount();
      await mount();
    }],
  ])('keeps the typing through %s and sends it with the next save', async (_road, road) => {
    const view = await typeThenRename();
    expect(sessionStorage.getItem(`${UNSAVED_FLAG_PREFIX}a`)).toBe('1');
    await road(view);
    await flush();
    await waitFor(() => expect(shown()).toContain('Typed'));
    expect(shown()).toContain('Ben:');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(puts.at(-1)).toEqual({ id: 'a', text: `${RENAMED} Typed` }));
  });

  it('keeps typing made after the rename through a click on the row', async () => {
    await typeThenRename();
    typeAtEnd(' More');
    select({ ...A, transcript_text: RENAMED });
    await flush();
    await flush();
    expect(shown()).toContain('Typed More');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(puts.at(-1)).toEqual({ id: 'a', text: `${RENAMED} Typed More` }));
  });
});

describe('drafts', () => {
  it('keeps unsaved typing when the tab is left, and the next mount saves and shows it', async () => {
    const first = await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Typed');
    first.unmount();
    expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBe(`${NORMAL} Typed`);
    await mount();
    await waitFor(() => expect(puts).toEqual([{ id: 'a', text: `${NORMAL} Typed` }]));
    await waitFor(() => expect(shown()).toContain('Typed'));
    expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBeNull();
    expect(localStorage.getItem(DRAFT_TIMESTAMP_KEY)).toBeNull();
  });

  it('carries a text whose save did not succeed into a draft at the next mount', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    answer = () => 500;
    const first = await mount();
    await showTranscript(A, 'Welcome back');
    typeAtEnd(' Failed');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(puts).toHaveLength(1));
    first.unmount();
    answer = () => 200;
    await mount();
    await waitFor(() => expect(puts).toHaveLength(2));
    expect(puts[1]).toEqual({ id: 'a', text: `${NORMAL} Failed` });
    await waitFor(() => expect(shown()).toContain('Failed'));
  });

  it('writes a draft of changed text when the page unloads, and none for unchanged text', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    localStorage.setItem(`${DRAFT_PREFIX}a`, 'stale');
    window.dispatchEvent(new Event('beforeunload'));
    expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBeNull();
    typeAtEnd(' Unloaded');
    window.dispatchEvent(new Event('beforeunload'));
    expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBe(`${NORMAL} Unloaded`);
    expect(Number(localStorage.getItem(DRAFT_TIMESTAMP_KEY))).toBeGreaterThan(0);
  });

  it('writes no draft while a status screen is shown', async () => {
    await mount();
    await showTranscript({ id: 'p' }, 'pending file');
    window.dispatchEvent(new Event('beforeunload'));
    expect(localStorage.getItem(`${DRAFT_PREFIX}p`)).toBeNull();
  });

  it.each([
    ['equal to the stored text is removed without a request', NORMAL, 200, []],
    ['that differs is saved, removed and shown', 'A draft from last time.', 200, ['A draft from last time.']],
    ['whose save fails is removed all the same', 'A draft from last time.', 500, ['A draft from last time.']],
  ])('a draft %s', async (_name, draft, status, sent) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    answer = () => status;
    localStorage.setItem(`${DRAFT_PREFIX}a`, draft);
    localStorage.setItem(DRAFT_TIMESTAMP_KEY, '1');
    await mount();
    select(A);
    await waitFor(() => expect(localStorage.getItem(`${DRAFT_PREFIX}a`)).toBeNull());
    expect(localStorage.getItem(DRAFT_TIMESTAMP_KEY)).toBeNull();
    expect(puts.map((put) => put.text)).toEqual(sent);
    if (sent.length) await waitFor(() => expect(shown()).toContain('A draft from last time.'));
    if (status === 500) expect(sessionStorage.getItem(`${UNSAVED_FLAG_PREFIX}a`)).toBe('1');
  });
});

describe('timestamp chips', () => {
  it.each<[string, Partial<SelectedTranscript>, boolean]>([
    ['the service keeps the audio', { audio_url: 'https://s/a.mp3' }, true],
    ['only this machine has the recording', { localFilePath: '/data/Quellary/recordings/a.mp3' }, true],
    ['no audio exists', {}, false],
  ])('work when %s', async (_name, fields, enabled) => {
    await mount();
    const { audio_url: _serviceAudio, ...withoutAudio } = A;
    const transcript = { ...withoutAudio, ...fields };
    await showTranscript(transcript, 'Welcome back');
    const chip = document.querySelector<HTMLButtonElement>('.node-timestamp button') as HTMLButtonElement;
    expect(chip.disabled).toBe(!enabled);
  });

  it('seek the player and play, or tell that it is not ready', async () => {
    await mount();
    await showTranscript(A, 'Welcome back');
    const chip = () => document.querySelector<HTMLButtonElement>('.node-timestamp button') as HTMLButtonElement;
    fireEvent.click(chip());
    expect(currentToasts()[0]).toMatchObject({ title: 'Player not ready', description: 'Audio player is not available' });
    const controls = { seekTo: vi.fn(), play: vi.fn(), pause: vi.fn(), getCurrentTime: () => 0 };
    act(() => useTranscriptStore.getState().setPlayerControls(controls));
    fireEvent.click(chip());
    expect(controls.seekTo).toHaveBeenCalledWith(1);
    expect(controls.play).toHaveBeenCalled();
    expect(controls.seekTo.mock.invocationCallOrder[0]).toBeLessThan(controls.play.mock.invocationCallOrder[0] as number);
  });
});
