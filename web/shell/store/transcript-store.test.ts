import { beforeEach, describe, expect, it, vi } from 'vitest';

import {
  addServerTranscript,
  formatDurationHours,
  LAST_SELECTED_KEY,
  TRANSCRIPT_STORE_KEY,
  useTranscriptStore,
  type RecordingListEntry,
} from './transcript-store';

const store = () => useTranscriptStore.getState();
const initial = useTranscriptStore.getState();

beforeEach(() => {
  localStorage.clear();
  useTranscriptStore.setState(initial, true);
});

describe('formatDurationHours', () => {
  it.each([
    [0, '0:00'],
    [1.5, '1:30:00'],
    [0.0125, '0:45'],
    [24, '24:00:00'],
    [59 / 60 + 59 / 3600, '59:59'],
    [115 / 3600, '1:54'],
  ])('shows %d hours as %s', (hours, text) => {
    expect(formatDurationHours(hours)).toBe(text);
  });
});

describe('addNewRecording', () => {
  it.each([
    ['meeting.mp3', [{ id: 'a', name: 'meeting.mp3', nameIndex: 1 }, { id: 'b', name: 'meeting.mp3', nameIndex: 3 }], 4, 'meeting (4).mp3'],
    ['meeting.mp3', [{ id: 'a', name: 'meeting.mp3' }], 1, 'meeting.mp3'],
    ['notes', [{ id: 'a', name: 'notes', nameIndex: 1 }], 2, 'notes (2)'],
    ['.mp3', [{ id: 'a', name: '.mp3', nameIndex: 1 }], 2, ' (2).mp3'],
    ['a.b.mp3', [{ id: 'a', name: 'a.b.mp3', nameIndex: 1 }], 2, 'a.b (2).mp3'],
    ['Meeting.mp3', [{ id: 'a', name: 'meeting.mp3', nameIndex: 5 }], 1, 'Meeting.mp3'],
    ['', [{ id: 'a', name: '', nameIndex: 4 }], 1, ''],
  ])('names %j among %j with index %d as %j', (name, listed, nameIndex, displayName) => {
    store().setRecordings(listed);
    store().addNewRecording({ id: 'new', name, created_at: '2026-01-01T00:00:00.000Z' });
    expect(store().recordings.find((e) => e.id === 'new')).toMatchObject({ nameIndex, displayName });
  });

  it('replaces the index and display name that the caller gave', () => {
    store().addNewRecording({ id: 'n', name: 'x.mp3', nameIndex: 9, displayName: 'odd' });
    expect(store().recordings[0]).toMatchObject({ nameIndex: 1, displayName: 'x.mp3' });
  });

  it('sorts newest first, equal times by id, an entry without a date last, and stamps a new entry with now', () => {
    vi.useFakeTimers({ now: new Date('2030-05-05T10:00:00.000Z') });
    try {
      store().setRecordings([{ id: 'undated', name: 'u' }]);
      store().addNewRecording({ id: 'b', created_at: '2026-03-01T00:00:00.000Z' });
      store().addNewRecording({ id: 'a', created_at: '2026-03-01T00:00:00.000Z' });
      store().addNewRecording({ id: 'old', created_at: '2020-01-01T00:00:00Z' });
      store().addNewRecording({ id: 'stamped' });
      expect(store().recordings.map((e) => e.id)).toEqual(['stamped', 'a', 'b', 'old', 'undated']);
      expect(store().recordings[0]?.created_at).toBe('2030-05-05T10:00:00.000Z');
    } finally {
      vi.useRealTimers();
    }
  });

  it('never lets a failure report overwrite a listed entry', () => {
    const listed: RecordingListEntry = { id: 'r', name: 'a.mp3', nameIndex: 2, displayName: 'a (2).mp3', hasTranscript: true };
    store().setRecordings([listed]);
    const before = store().recordings;
    store().addNewRecording({ id: 'r', isFailed: true, errorMessage: 'Upload failed' });
    expect(store().recordings).toBe(before);
  });

  it('merges a later report in place, keeping name, index and display name, clearing fields carried without a value', () => {
    store().setRecordings([
      { id: 'first', created_at: '2030-01-01T00:00:00Z' },
      { id: 'r', name: 'a.mp3', nameIndex: 2, displayName: 'a (2).mp3', isFailed: true, errorMessage: 'Upload failed', created_at: '2020-01-01T00:00:00Z' },
    ]);
    addServerTranscript({ id: 'r', filename: 'renamed.mp3', transcript_text: 'hello', duration: 0.5, created_at: '2040-01-01T00:00:00Z' });
    const [first, merged] = store().recordings;
    expect(first?.id).toBe('first');
    expect(merged).toMatchObject({ id: 'r', name: 'a.mp3', nameIndex: 2, displayName: 'a (2).mp3', hasTranscript: true, transcriptText: 'hello', duration: '30:00' });
    expect(merged?.isFailed).toBeUndefined();
    expect(merged?.errorMessage).toBeUndefined();
  });
});

describe('addServerTranscript', () => {
  it('gives an entry without a transcript no text, and a zero duration when none is known', () => {
    addServerTranscript({ id: 't', filename: 'f.mp3', transcript_text: '' });
    expect(store().recordings[0]).toMatchObject({ id: 't', name: 'f.mp3', hasTranscript: false, duration: '0:00', duration_hours: 0 });
    expect('transcriptText' in (store().recordings[0] ?? {}) && store().recordings[0]?.transcriptText).toBeFalsy();
  });
});

describe('setSelectedTranscript', () => {
  it("gives a translation the listed parent's local file, without changing the caller's object", () => {
    store().setRecordings([{ id: 'parent', localFilePath: '/rec/a.mp3' }]);
    const translation = { id: 'tr', parent_id: 'parent', is_translation: true };
    store().setSelectedTranscript(translation);
    expect(store().selectedTranscript).toEqual({ ...translation, localFilePath: '/rec/a.mp3' });
    expect(translation).not.toHaveProperty('localFilePath');
    expect(localStorage.getItem(LAST_SELECTED_KEY)).toBe('tr');
  });

  it('keeps the last selected id when null is selected', () => {
    store().setSelectedTranscript({ id: 'x' });
    store().setSelectedTranscript(null);
    expect(localStorage.getItem(LAST_SELECTED_KEY)).toBe('x');
    expect(store().getLastSelectedTranscriptId()).toBe('x');
  });

  it('still selects when the last selection cannot be written or read, and the lookup then gives null', () => {
    const { setItem, getItem } = Storage.prototype;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key, value) {
      if (key === LAST_SELECTED_KEY) throw new Error('quota');
      setItem.call(this, key, value);
    });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(function (this: Storage, key) {
      if (key === LAST_SELECTED_KEY) throw new Error('denied');
      return getItem.call(this, key);
    });
    store().setSelectedTranscript({ id: 'y' });
    expect(store().selectedTranscript?.id).toBe('y');
    store().setSelectedTranscript(null);
    expect(store().getLastSelectedTranscriptId()).toBeNull();
  });
});

describe('the store', () => {
  it('keeps autoTranscribe alone under its key, whatever else changed', () => {
    store().setIsOffline(true);
    store().setFileQueueCount((n) => n + 2);
    store().setAutoTranscribe(false);
    store().addTranslatingId('t1');
    expect(JSON.parse(localStorage.getItem(TRANSCRIPT_STORE_KEY) ?? 'null')).toEqual({ state: { autoTranscribe: false }, version: 0 });
    expect(store().fileQueueCount).toBe(2);
  });

  it('changes the translating set by replacing it', () => {
    const before = store().translatingIds;
    store().addTranslatingId('t1');
    const added = store().translatingIds;
    store().removeTranslatingId('t1');
    expect(added).not.toBe(before);
    expect([...added]).toEqual(['t1']);
    expect(store().translatingIds).not.toBe(added);
    expect(store().translatingIds.size).toBe(0);
  });

  it('updates every listed entry with the id and adds none for an unknown id', () => {
    store().setRecordings([{ id: 'a', transcriptText: 'old' }, { id: 'b' }]);
    store().updateTranscriptInList('a', { transcriptText: 'new' });
    store().updateTranscriptInList('zzz', { transcriptText: 'x' });
    expect(store().recordings).toEqual([{ id: 'a', transcriptText: 'new' }, { id: 'b' }]);
  });
});
