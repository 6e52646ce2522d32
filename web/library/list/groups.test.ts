import { describe, expect, it } from 'vitest';

import type { RecordingListEntry } from '../../shell/store';
import { autoExpandedKey, badgeOf, deleteDialogName, groupRecordingsByDate, retryKindOf, toItemData } from './groups';
import { defaultAudioFileName } from './save-name';

const local = (y: number, m: number, d: number, h = 12) => new Date(y, m, d, h).toISOString();

describe('groupRecordingsByDate', () => {
  const summary = (entries: RecordingListEntry[], now: Date) =>
    [...groupRecordingsByDate(entries, now)].map(([key, group]) => [key, group.label, group.recordings.map((e) => e.id)]);

  it('groups today, this month and earlier months, in the order of their first entries', () => {
    const now = new Date(2025, 2, 15, 18);
    const entries = [
      { id: 'today', created_at: local(2025, 2, 15, 9) },
      { id: 'undated' },
      { id: 'unreadable', created_at: 'not a date' },
      { id: 'yesterday', created_at: local(2025, 2, 14) },
      { id: 'feb', created_at: local(2025, 1, 3) },
      { id: 'dec', created_at: local(2024, 11, 31) },
      { id: 'feb-again', created_at: local(2025, 1, 1) },
    ];
    expect(summary(entries, now)).toEqual([
      ['today', 'Today', ['today', 'undated', 'unreadable']],
      ['this-month', 'This month', ['yesterday']],
      ['month-2025-1', 'February 2025', ['feb', 'feb-again']],
      ['month-2024-11', 'December 2024', ['dec']],
    ]);
  });

  it('puts yesterday into last month on the first day of a month', () => {
    expect(summary([{ id: 'y', created_at: local(2025, 1, 28) }], new Date(2025, 2, 1, 8))).toEqual([['month-2025-1', 'February 2025', ['y']]]);
  });

  it.each<[string, RecordingListEntry[], boolean, string | null]>([
    ['opens the newest month when nothing is from this month', [{ id: 'a', created_at: local(2024, 0, 20) }, { id: 'b', created_at: local(2023, 5, 1) }], false, 'month-2024-0'],
    ['opens nothing while loading', [{ id: 'a', created_at: local(2024, 0, 20) }], true, null],
    ['opens nothing when this month has an entry', [{ id: 'a', created_at: local(2025, 2, 2) }, { id: 'b', created_at: local(2024, 0, 20) }], false, null],
    ['counts an undated entry as now', [{ id: 'u' }, { id: 'b', created_at: local(2024, 0, 20) }], false, null],
    ['opens nothing for an empty list', [], false, null],
  ])('%s', (_, entries, isLoading, key) => {
    expect(autoExpandedKey(entries, isLoading, new Date(2025, 2, 15))).toBe(key);
  });
});

describe('what a row shows', () => {
  it.each<[string, RecordingListEntry, boolean, string, string | null]>([
    ['a transcript', { id: 'a', hasTranscript: true, transcriptText: 'x' }, false, 'completed', 'completed'],
    ['audio without text', { id: 'a', audio_url: 'u' }, false, 'pending', 'failure'],
    ['a failure marker', { id: 'a', transcriptText: '[Transcription failed]', isFailed: true }, false, 'failed', 'failure'],
    ['a saved local recording', { id: 'a', isVirtual: true, status: 'pending_upload' }, false, 'pending', 'local'],
    ['a failed local upload', { id: 'a', isVirtual: true, isFailed: true }, false, 'failed', 'failure'],
    ['a row whose upload runs, replaced by its service record', { id: 'a', hasTranscript: true }, true, 'completed', 'local'],
  ])('%s is %s with the %s badge', (_, entry, localPending, status, badge) => {
    const item = toItemData(entry);
    expect(item.status).toBe(status);
    expect(badgeOf(item, localPending)).toBe(badge);
  });

  it('shows the indexed name and fills what is missing', () => {
    expect(toItemData({ id: 'a', name: 'Meeting.mp3', displayName: 'Meeting (2).mp3' })).toMatchObject({ filename: 'Meeting (2).mp3', created_at: '', audio_url: null });
    expect(toItemData({ id: 'b', name: 'Call.mp3' }).filename).toBe('Call.mp3');
  });

  it.each<[string, RecordingListEntry, ReturnType<typeof retryKindOf>]>([
    ['a failure marker', { transcriptText: '[Transcription failed]', isFailed: true, audio_url: 'u', duration_hours: 1 }, null],
    ['no length', { isFailed: true, audio_url: 'u', duration_hours: 0 }, null],
    ['a local file', { isVirtual: true, localFilePath: '/r/a.mp3', duration_hours: 1 }, 'retry'],
    ['cached audio', { isVirtual: true, canRetry: true, duration_hours: 1 }, 'retry'],
    ['an unsent row with nothing to send', { isVirtual: true, duration_hours: 1 }, null],
    ['a failed row with the uploaded file', { isFailed: true, original_file_url: 'o', duration_hours: 1 }, 'retry'],
    ['a failed row with only its audio', { isFailed: true, audio_url: 'u', duration_hours: 1 }, 'retry'],
    ['a failed row with nothing', { isFailed: true, duration_hours: 1 }, null],
    ['audio without a transcript', { audio_url: 'u', duration_hours: 1 }, 'transcription'],
    ['a finished transcript', { hasTranscript: true, audio_url: 'u', duration_hours: 1 }, null],
  ])('%s offers retry %s', (_, entry, kind) => {
    expect(retryKindOf({ id: 'x', ...entry })).toBe(kind);
  });
});

describe('names in dialogs', () => {
  it.each([
    ['Meeting (2).mp3', 'Meeting (2)'],
    ['a'.repeat(50) + '.mp3', 'a'.repeat(50)],
    ['b'.repeat(60) + '.mp3', 'b'.repeat(47) + '...'],
    ['noextension', 'noextension'],
  ])('the delete confirmation names %j as %j', (filename, shown) => {
    expect(deleteDialogName(filename)).toBe(shown);
  });

  it.each<[string | undefined, string]>([
    ['Interview.m4a', 'Interview.mp3'],
    ['Team call', 'Team call.mp3'],
    [undefined, 'recording-id-1.mp3'],
    ['', 'recording-id-1.mp3'],
    ['../../.bashrc', 'recording-id-1.mp3'],
    ['/etc/cron.d/job.mp3', 'job.mp3'],
    ['C:\\Users\\me\\Talk.wav', 'Talk.mp3'],
    ['a:b*c?"d"<e>|f\u0007.mp3', 'a_b_c__d__e__f_.mp3'],
    ['..', 'recording-id-1.mp3'],
  ])('the save dialog proposes %j as %j', (name, proposed) => {
    expect(defaultAudioFileName(name, 'id-1')).toBe(proposed);
  });
});
