import { describe, expect, it } from 'vitest';

import {
  formatDurationHours,
  formatIndexedName,
  isFailedTranscriptText,
  isListedRow,
  matchesLocalFileName,
  stripNameIndex,
  toCachedAudioEntry,
  toDiskEntry,
  toListEntry,
  toSelectedTranscript,
  type TranscriptRow,
} from './entries';

const NOW = Date.parse('2025-03-15T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const ABSENT = Symbol('absent');

describe('isFailedTranscriptText', () => {
  it.each([
    ['[Transcription failed]', true],
    ['Our AI model could not recognize any speech.', true],
    ['<h2>Oops</h2>', true],
    [' [Transcription failed]', false],
    ['Hello there', false],
    ['', false],
    [undefined, false],
    [null, false],
  ])('%j is a marker: %s', (text, marker) => {
    expect(isFailedTranscriptText(text)).toBe(marker);
  });
});

describe('toListEntry and isListedRow', () => {
  const completed = { id: 't', filename: 'Call.mp3', transcript_text: 'Hi', audio_url: 'https://s/a.mp3', duration: 0.5 };
  const listed = (row: TranscriptRow, queue = 0) => isListedRow(row, toListEntry(row, NOW), queue, NOW);

  it.each<[string, TranscriptRow, Record<string, unknown>, boolean]>([
    ['completed 6 days ago keeps its audio', { ...completed, created_at: ago(6 * DAY) }, { audio_url: 'https://s/a.mp3', hasTranscript: true, isFailed: false }, true],
    ['completed 8 days ago loses its audio', { ...completed, created_at: ago(8 * DAY) }, { hasTranscript: true, audio_url: ABSENT }, true],
    ['failed 8 days ago without text', { id: 'f', status: 'failed', audio_url: 'https://s/a.mp3', created_at: ago(8 * DAY) }, { isFailed: true }, false],
    [
      'transcribing for 61 minutes is stale',
      { id: 's', status: 'transcribing', audio_url: 'https://s/a.mp3', created_at: ago(61 * MIN) },
      { isFailed: true, errorMessage: 'Transcription failed. Please retry.' },
      true,
    ],
    [
      'transcribing for 59 minutes is not',
      { id: 's', status: 'transcribing', audio_url: 'https://s/a.mp3', created_at: ago(59 * MIN) },
      { isFailed: false, errorMessage: ABSENT },
      true,
    ],
    [
      'a balance failure in exact case',
      { id: 'b', status: 'failed', audio_url: 'x', created_at: ago(HOUR), error_message: 'Error: Insufficient transcription time left' },
      { isFailed: true, isBalanceError: true, errorMessage: 'Not enough transcription time' },
      true,
    ],
    [
      'the same words in lower case',
      { id: 'b', status: 'failed', audio_url: 'x', created_at: ago(HOUR), error_message: 'insufficient transcription time' },
      { isBalanceError: false, errorMessage: 'Transcription failed. Please retry.' },
      true,
    ],
    [
      'the failure marker while the audio plays',
      { id: 'm', transcript_text: '[Transcription failed]', audio_url: 'x', created_at: ago(DAY) },
      { isFailed: true, hasTranscript: false, transcriptText: '[Transcription failed]', errorMessage: 'AI model could not recognize speech in this file' },
      true,
    ],
    ['the failure marker once the audio expired', { id: 'm', transcript_text: '[Transcription failed]', audio_url: 'x', created_at: ago(8 * DAY) }, {}, false],
    [
      'pending upload without audio',
      { id: 'p', status: 'pending_upload', error_code: 'upload_failed_storage', created_at: ago(3 * HOUR) },
      { isFailed: true, errorMessage: 'The file did not reach our servers' },
      true,
    ],
    ['pending upload with an unknown outcome', { id: 'p', status: 'pending_upload', error_code: 'weird' }, { errorMessage: 'Upload did not finish' }, true],
    ['pending upload without an outcome', { id: 'p', status: 'pending_upload' }, { errorMessage: 'Upload did not finish' }, true],
    ['a translation', { ...completed, is_translation: true }, {}, false],
    ['no audio and no text', { id: 'n', created_at: ago(HOUR) }, {}, false],
    ['name index as a number', { ...completed, name_index: 2 }, { displayName: 'Call (2).mp3', nameIndex: 2, name: 'Call.mp3' }, true],
    ['name index as text', { ...completed, name_index: '2' }, { displayName: 'Call (2).mp3', nameIndex: 2 }, true],
    ['name index 1', { ...completed, name_index: 1 }, { displayName: 'Call.mp3' }, true],
    ['no file name and no duration', { id: 'u', transcript_text: 'x' }, { name: 'Untitled', duration: '0:00', duration_hours: 0 }, true],
    [
      'an unreadable date never expires, never goes stale',
      { id: 'd', status: 'transcribing', audio_url: 'x', created_at: 'last Tuesday' },
      { audio_url: 'x', isFailed: false },
      true,
    ],
  ])('%s', (_, row, fields, shown) => {
    const entry = toListEntry(row, NOW);
    for (const [key, value] of Object.entries(fields)) {
      if (value === ABSENT) expect(entry).not.toHaveProperty(key);
      else expect(entry).toHaveProperty(key, value);
    }
    expect(listed(row)).toBe(shown);
  });

  it.each<[string, string | undefined, number, boolean]>([
    ['young, while files are queued', ago(HOUR), 1, false],
    ['young, with nothing queued', ago(HOUR), 0, true],
    ['older than 2 hours, while files are queued', ago(3 * HOUR), 1, true],
    ['with an unreadable date, while files are queued', 'soon', 1, true],
  ])('a pending upload %s is listed: %s', (_, created_at, queue, shown) => {
    expect(listed({ id: 'p', status: 'pending_upload', created_at }, queue)).toBe(shown);
  });
});

describe('names', () => {
  it.each([
    ['Meeting.mp3', 3, 'Meeting (3).mp3'],
    ['Notes', 2, 'Notes (2)'],
    ['Call.mp3', 1, 'Call.mp3'],
    ['Call.mp3', undefined, 'Call.mp3'],
    ['Call.mp3', 'x', 'Call.mp3'],
    ['a.b.mp3', '4', 'a.b (4).mp3'],
  ])('formatIndexedName(%j, %j) is %j', (name, index, shown) => {
    expect(formatIndexedName(name, index)).toBe(shown);
  });

  it.each([
    ['Meeting (3).mp3', 'Meeting.mp3'],
    ['Meeting (3)', 'Meeting'],
    ['Meeting (3) notes.mp3', 'Meeting (3) notes.mp3'],
    ['Meeting (x).mp3', 'Meeting (x).mp3'],
    ['Plain.mp3', 'Plain.mp3'],
  ])('stripNameIndex(%j) is %j', (name, stripped) => {
    expect(stripNameIndex(name)).toBe(stripped);
  });

  it.each([
    ['14-Dec_16-22_Desktop.mp3', '14-Dec_16-22_Desktop.mp3', true],
    ['14-Dec_16-22_Desktop.mp3', '14-Dec_16-22_Desktop_2.mp3', true],
    ['Interview.m4a', 'Interview.mp3', true],
    ['Interview.m4a', 'Interview_3.mp3', true],
    ['Interview', 'Interview.mp3', true],
    ['Interview.mp3', 'Interviews.mp3', false],
    ['Talk.mp3', 'Interview.mp3', false],
  ])('matchesLocalFileName(%j, %j) is %s', (entryName, fileName, match) => {
    expect(matchesLocalFileName(entryName, fileName)).toBe(match);
  });

  it.each([
    [1.5, '1:30:00'],
    [0.25, '15:00'],
    [0, '0:00'],
  ])('formatDurationHours(%d) is %s', (hours, text) => {
    expect(formatDurationHours(hours)).toBe(text);
  });
});

describe('local entries', () => {
  const file = { id: 'r.mp3', filename: 'r.mp3', size: 4_800_000, created_at: '2025-03-15T10:00:00+01:00', local_path: '/rec/r.mp3' };

  it('times a file without a recorded length at 8,000 bytes a second', () => {
    expect(toDiskEntry(file, { status: 'saved_locally' }, 'normal')).toMatchObject({
      id: 'r.mp3',
      name: 'r.mp3',
      duration: '10:00',
      duration_hours: 600 / 3600,
      language: 'auto',
      output_format: 'plain',
      enable_diarization: false,
      status: 'pending_upload',
      errorMessage: 'Saved locally',
      isFailed: false,
      canRetry: true,
      isVirtual: true,
      localFilePath: '/rec/r.mp3',
      hasTranscript: false,
    });
  });

  it.each<['normal' | 'fallback', string]>([
    ['normal', 'Interview.m4a'],
    ['fallback', 'r.mp3'],
  ])('names a failed upload in the %s form %s', (form, name) => {
    const status = { status: 'upload_failed' as const, originalFilename: 'Interview.m4a', durationSeconds: 90, language: 'de' };
    expect(toDiskEntry(file, status, form)).toMatchObject({ name, duration: '1:30', errorMessage: 'Upload failed', isFailed: true, language: 'de' });
  });

  it('makes an unsent entry of cached audio', () => {
    const entry = toCachedAudioEntry('k1', { filename: 'Old.webm', duration: 0.25, recordedAt: '2025-03-01T09:00:00Z', language: 'fr' });
    expect(entry).toMatchObject({
      id: 'k1',
      name: 'Old.webm',
      duration: '15:00',
      created_at: '2025-03-01T09:00:00Z',
      status: 'pending_upload',
      errorMessage: 'Not uploaded yet (offline)',
      isFailed: true,
      canRetry: true,
      isVirtual: true,
      hasTranscript: false,
    });
    expect(entry.audio_url).toBeUndefined();
  });
});

describe('toSelectedTranscript', () => {
  it.each([
    [{ id: 'a', name: 'A.mp3', transcriptText: 'Hi', duration_hours: 2, audio_url: 'u' }, { id: 'a', filename: 'A.mp3', transcript_text: 'Hi', duration: 2, status: 'completed', isFailed: false, audio_url: 'u' }],
    [{ id: 'b', name: 'B.mp3', isFailed: true, errorMessage: 'Upload failed' }, { id: 'b', transcript_text: '', status: 'failed', isFailed: true, errorMessage: 'Upload failed' }],
  ])('opens %j as %j', (entry, selected) => {
    expect(toSelectedTranscript(entry)).toMatchObject(selected);
  });
});
