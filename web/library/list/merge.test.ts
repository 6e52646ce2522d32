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

describe('withDiskFiles with the recordings of one minute', () => {
  // Two recordings of the same minute: the folder gives the second one the name of the first with "_2".
  const D = '14-Dec_16-22_Desktop';
  const file = (filename: string, secondsAgo: number): Recording => ({
    id: filename,
    filename,
    size: 80_000,
    created_at: at(secondsAgo),
    local_path: `/rec/${filename}`,
  });
  const transcript = (id: string, name: string, secondsAgo: number): RecordingListEntry => ({
    id,
    name,
    created_at: at(secondsAgo),
    hasTranscript: true,
    transcriptText: 'Hello.',
    audio_url: `https://storage.test/${id}.mp3`,
  });
  // A record whose audio never arrived: the service lists it as pending upload, without text or audio.
  const awaitingAudio = (id: string, name: string, secondsAgo: number): RecordingListEntry => ({
    id,
    name,
    created_at: at(secondsAgo),
    hasTranscript: false,
    isFailed: true,
    errorMessage: 'The file did not reach our servers',
  });
  const saved: LocalRecordingStatus = { status: 'saved_locally', durationSeconds: 10 };
  const failed: LocalRecordingStatus = { status: 'upload_failed', durationSeconds: 10 };
  const uploaded: LocalRecordingStatus = { status: 'uploaded' };

  // The batch after the join, in list order: each entry's id, the file it plays, and its text.
  it.each<[string, RecordingListEntry[], Recording[], Record<string, LocalRecordingStatus>, Array<[string, string | undefined, string | undefined]>]>([
    [
      'the second, saved locally, is listed on its own beside the first one\'s transcript',
      [transcript('t1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10), file(`${D}.mp3`, 50)],
      { [`${D}_2.mp3`]: saved, [`${D}.mp3`]: uploaded },
      [[`${D}_2.mp3`, `${D}_2.mp3`, 'Saved locally'], ['t1', `${D}.mp3`, undefined]],
    ],
    [
      'the second, whose upload failed, never stands in for the first one\'s audio',
      [transcript('t1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10), file(`${D}.mp3`, 50)],
      { [`${D}_2.mp3`]: failed },
      [[`${D}_2.mp3`, `${D}_2.mp3`, 'Upload failed'], ['t1', `${D}.mp3`, undefined]],
    ],
    [
      'the second, saved locally, with the first one gone from the folder',
      [transcript('t1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10)],
      { [`${D}_2.mp3`]: saved },
      [[`${D}_2.mp3`, `${D}_2.mp3`, 'Saved locally'], ['t1', undefined, undefined]],
    ],
    [
      'a file named as a row is that row\'s before a file of a similar name',
      [transcript('t1', `${D}.mp3`, 5), transcript('t2', `${D}_2.mp3`, 30)],
      [file(`${D}_2.mp3`, 10), file(`${D}.mp3`, 50)],
      {},
      [['t1', `${D}.mp3`, undefined], ['t2', `${D}_2.mp3`, undefined]],
    ],
    [
      'without a status the second is not listed and leaves the first one\'s row alone',
      [transcript('t1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10), file(`${D}.mp3`, 50)],
      {},
      [['t1', `${D}.mp3`, undefined]],
    ],
    [
      'a file whose upload failed goes to the row of its own record that still waits for it',
      [awaitingAudio('r1', `${D}_2.mp3`, 10), transcript('t1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10), file(`${D}.mp3`, 50)],
      { [`${D}_2.mp3`]: failed, [`${D}.mp3`]: uploaded },
      [['r1', `${D}_2.mp3`, 'The file did not reach our servers'], ['t1', `${D}.mp3`, undefined]],
    ],
    [
      'a saved-locally file never goes to a waiting row of a similar name',
      [awaitingAudio('r1', `${D}.mp3`, 60)],
      [file(`${D}_2.mp3`, 10)],
      { [`${D}_2.mp3`]: saved },
      [[`${D}_2.mp3`, `${D}_2.mp3`, 'Saved locally'], ['r1', undefined, 'The file did not reach our servers']],
    ],
    [
      'a converted upload under the folder\'s suffix still plays in its row',
      [transcript('t1', 'Interview.m4a', 60)],
      [file('Interview_2.mp3', 50), file('Interview.mp3', 70)],
      { 'Interview_2.mp3': uploaded },
      [['t1', 'Interview_2.mp3', undefined]],
    ],
    [
      'the MP3 that the next start made of a kept WAV is listed with the WAV\'s status',
      [],
      [file(`${D}.mp3`, 10)],
      { [`${D}.wav`]: saved },
      [[`${D}.mp3`, `${D}.mp3`, 'Saved locally']],
    ],
  ])('%s', (_, batch, files, statuses, expected) => {
    const { batch: joined } = withDiskFiles(batch, files, { get: (name) => statuses[name] ?? null, remove: () => {} });
    expect(joined.map((entry) => [entry.id, entry.localFilePath?.slice('/rec/'.length), entry.errorMessage])).toEqual(expected);
  });

  it('keeps a recording kept as its WAV, which the folder\'s listing of MP3s never holds', () => {
    const kept = { id: 'k', name: `${D}.wav`, isVirtual: true, localFilePath: `/rec/${D}.wav`, created_at: at(5000) };
    const merged = mergeFirstPage([kept], [], { rows: [], fileQueueCount: 0, diskPaths: new Set([`/rec/${D}_2.mp3`]), now: NOW });
    expect(ids(merged)).toEqual(['k']);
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
