import { describe, expect, it } from 'vitest';

import type { RecordingListEntry } from '../../shell/store';
import type { LocalRecordingStatus, Recording } from './entries';
import { appendPage, countInFlight, inListOrder, markRetryable, mergeFirstPage, withCachedAudio, withDiskFiles, type FirstPageContext } from './merge';

const NOW = Date.parse('2025-03-15T12:00:00Z');
const at = (secondsAgo: number) => new Date(NOW - secondsAgo * 1000).toISOString();
const ids = (list: RecordingListEntry[]) => list.map((entry) => entry.id);

describe('list order', () => {
  it('puts the newest first, equal times by id, undated last', () => {
    const list = [
      { id: 'b', created_at: at(10) },
      { id: 'undated' },
      { id: 'a', created_at: at(10) },
      { id: 'new', created_at: at(1) },
    ];
    expect(ids(inListOrder(list))).toEqual(['new', 'a', 'b', 'undated']);
  });
});

describe('mergeFirstPage', () => {
  const context = (over: Partial<FirstPageContext> = {}): FirstPageContext => ({
    rows: [{ id: 'p1', created_at: at(100) }, { id: 'p2', created_at: at(1000) }],
    fileQueueCount: 0,
    diskPaths: null,
    now: NOW,
    ...over,
  });
  const page = [
    { id: 'p1', name: 'P1', created_at: at(100) },
    { id: 'p2', name: 'P2', created_at: at(1000) },
  ];

  it.each<[string, RecordingListEntry, Partial<FirstPageContext>, boolean]>([
    ['an entry the page brings again is replaced', { id: 'p1', name: 'old', created_at: at(100) }, {}, false],
    ['an entry older than the page stays (a later page)', { id: 'o', created_at: at(5000) }, {}, true],
    ['an undated entry stays with the older pages', { id: 'o' }, {}, true],
    ['a recording added 30 s ago that the service does not list yet stays', { id: 'n', created_at: at(30) }, {}, true],
    ['an entry newer than the page, 90 s old, without a local file goes', { id: 'gone', created_at: at(90) }, {}, false],
    ['an entry with a local file stays', { id: 'l', created_at: at(90), localFilePath: '/r/l.mp3' }, {}, true],
    ['an entry the service is still transcribing stays', { id: 'q', created_at: at(90) }, { rows: [{ id: 'q', status: 'queued' }, { id: 'p1', created_at: at(100) }] }, true],
    [
      'a young placeholder of a running upload goes while files are queued',
      { id: 'u', status: 'pending_upload', created_at: at(30) },
      { fileQueueCount: 1 },
      false,
    ],
    ['the same placeholder stays with nothing queued', { id: 'u', status: 'pending_upload', created_at: at(30) }, {}, true],
    ['a local file that vanished from disk goes when the disk was read', { id: 'l', localFilePath: '/r/l.mp3' }, { diskPaths: new Set(['/r/x.mp3']) }, false],
    ['a local file stays when the disk was not read', { id: 'l', localFilePath: '/r/l.mp3' }, { diskPaths: null }, true],
    ['an entry whose file the batch now holds goes', { id: 'old-id', localFilePath: '/r/p1.mp3' }, {}, false],
  ])('%s', (_, entry, over, stays) => {
    const batch = page.map((item) => (item.id === 'p1' ? { ...item, localFilePath: '/r/p1.mp3' } : item));
    const merged = mergeFirstPage([entry], batch, context(over));
    expect(ids(merged).filter((id) => id !== 'p1' && id !== 'p2')).toEqual(stays ? [entry.id] : []);
  });

  it('with an empty response keeps only what needs no page to place it', () => {
    const merged = mergeFirstPage([{ id: 'old', created_at: at(5000) }, { id: 'fresh', created_at: at(5) }], [], context({ rows: [] }));
    expect(ids(merged)).toEqual(['fresh']);
  });

  it('keeps the local file of a listed entry and the name of a virtual one', () => {
    const current = [
      { id: 'p1', localFilePath: '/r/call.mp3' },
      { id: 'v-before', isVirtual: true, localFilePath: '/r/v.mp3', name: 'Renamed.mp3' },
    ];
    const batch = [
      { id: 'p1', name: 'P1', created_at: at(100) },
      { id: 'v', isVirtual: true, localFilePath: '/r/v.mp3', name: 'v.mp3', created_at: at(200) },
    ];
    const merged = mergeFirstPage(current, batch, context({ diskPaths: new Set(['/r/call.mp3', '/r/v.mp3']) }));
    expect(merged).toEqual([
      { id: 'p1', name: 'P1', created_at: at(100), localFilePath: '/r/call.mp3' },
      { id: 'v', isVirtual: true, localFilePath: '/r/v.mp3', name: 'Renamed.mp3', created_at: at(200) },
    ]);
  });
});

describe('withDiskFiles', () => {
  const file = (filename: string, secondsAgo = 10): Recording => ({
    id: filename,
    filename,
    size: 80_000,
    created_at: at(secondsAgo),
    local_path: `/rec/${filename}`,
  });

  function run(batch: RecordingListEntry[], files: Recording[], statuses: Record<string, LocalRecordingStatus>) {
    const removed: string[] = [];
    const result = withDiskFiles(batch, files, { get: (name) => statuses[name] ?? null, remove: (name) => removed.push(name) });
    return { ...result, removed };
  }

  it('attaches a file to the first entry of its name, suffix and extension aside, once', () => {
    const batch = [
      { id: 'a', name: '14-Dec_16-22_Desktop.mp3', created_at: at(50) },
      { id: 'b', name: 'Interview.m4a', created_at: at(60) },
      { id: 'c', name: 'Interview.m4a', created_at: at(70) },
    ];
    const { batch: joined, diskPaths } = run(batch, [file('14-Dec_16-22_Desktop_2.mp3'), file('Interview.mp3')], {});
    expect(joined.map((entry) => entry.localFilePath)).toEqual(['/rec/14-Dec_16-22_Desktop_2.mp3', '/rec/Interview.mp3', undefined]);
    expect([...diskPaths]).toEqual(['/rec/14-Dec_16-22_Desktop_2.mp3', '/rec/Interview.mp3']);
  });

  it('lists an orphan file only with a local status other than uploaded, and forgets uploaded ones', () => {
    const { batch, removed } = run(
      [{ id: 's', name: 'Server.mp3', created_at: at(500) }],
      [file('saved.mp3', 5), file('failed.mp3', 600), file('done.mp3'), file('unknown.mp3')],
      {
        'saved.mp3': { status: 'saved_locally', originalFilename: 'My talk.mp3' },
        'failed.mp3': { status: 'upload_failed' },
        'done.mp3': { status: 'uploaded' },
      },
    );
    expect(batch.map((entry) => [entry.id, entry.name, entry.errorMessage])).toEqual([
      ['saved.mp3', 'My talk.mp3', 'Saved locally'],
      ['s', 'Server.mp3', undefined],
      ['failed.mp3', 'failed.mp3', 'Upload failed'],
    ]);
    expect(removed).toEqual(['done.mp3']);
  });
});

describe('the rest of the join', () => {
  it('puts cached audio into the page in list order, and leaves a page without any as it is', () => {
    const pageList = [{ id: 'p', created_at: at(10) }, { id: 'q', created_at: at(30) }];
    expect(ids(withCachedAudio(pageList, [{ id: 'k', created_at: at(20) }]))).toEqual(['p', 'k', 'q']);
    expect(withCachedAudio(pageList, [])).toBe(pageList);
  });

  it('appends the ids of a next page that are not listed yet', () => {
    const current = [{ id: 'a', created_at: at(10) }, { id: 'b', created_at: at(20) }];
    expect(ids(appendPage(current, [{ id: 'b', created_at: at(20), name: 'again' }, { id: 'c', created_at: at(30) }]))).toEqual(['a', 'b', 'c']);
  });

  it('counts the rows in transcription that the list does not show yet', () => {
    const rows = [
      { id: 'q', status: 'queued' },
      { id: 't', status: 'transcribing' },
      { id: 'listed', status: 'queued' },
      { id: 'texted', status: 'transcribing', transcript_text: 'x' },
      { id: 'translation', status: 'queued', is_translation: true },
      { id: 'done', status: 'completed' },
    ];
    expect(countInFlight(rows, [{ id: 'listed' }])).toBe(2);
  });

  it('marks entries as retryable on the list as it is now, and keeps the list when nothing changes', () => {
    const current = [{ id: 'a' }, { id: 'b' }, { id: 'added-meanwhile' }];
    expect(markRetryable(current, new Set(['b', 'gone']))).toEqual([{ id: 'a' }, { id: 'b', canRetry: true }, { id: 'added-meanwhile' }]);
    expect(markRetryable(current, new Set())).toBe(current);
  });
});
