import { Blob as NodeBlob } from 'node:buffer';

import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';

import {
  deleteAudioBlob,
  getAudioBlob,
  getAudioBlobRecord,
  hasAudioBlob,
  listAudioBlobIds,
  openAudioCacheDb,
  purgeOldAudioBlobs,
  updateAudioBlobMetadata,
  type AudioBlobRecord,
} from './audio-cache';

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

async function put(...records: AudioBlobRecord[]): Promise<void> {
  const db = await openAudioCacheDb();
  const tx = db.transaction('audio_blobs', 'readwrite');
  for (const record of records) tx.objectStore('audio_blobs').put(record);
  await new Promise((resolve) => (tx.oncomplete = resolve));
  db.close();
}

/** Opens the database at version 1 with the first layout's stores, filled. */
async function firstLayout(): Promise<void> {
  const open = indexedDB.open('quellary-local', 1);
  open.onupgradeneeded = () => {
    for (const name of ['recordings', 'pending_recordings', 'failed_recordings']) open.result.createObjectStore(name, { keyPath: 'id' }).put({ id: 'x' });
  };
  (await request(open)).close();
}

// The in-memory database clones records the way Node does, which knows Node's own blobs.
const blob = () => new NodeBlob([new Uint8Array([1, 2, 3])], { type: 'audio/webm' }) as unknown as Blob;
const meta = { filename: 'Old.webm', duration: 0.5, recordedAt: '2025-03-01T09:00:00Z', language: 'en' };

describe('the database layout', () => {
  it('upgrades the first layout to the blob store alone, empty and with its index', async () => {
    await firstLayout();
    const db = await openAudioCacheDb();
    expect([...db.objectStoreNames]).toEqual(['audio_blobs']);
    const store = db.transaction('audio_blobs').objectStore('audio_blobs');
    expect(store.keyPath).toBe('transcriptId');
    expect(store.index('savedAt').unique).toBe(false);
    expect(await request(store.count())).toBe(0);
    db.close();
  });

  it('opens a current database without an upgrade, keeping its records', async () => {
    await put({ transcriptId: 'a', audioBlob: blob(), savedAt: Date.now(), metadata: meta });
    let upgraded = false;
    const open = indexedDB.open('quellary-local', 2);
    open.onupgradeneeded = () => (upgraded = true);
    (await request(open)).close();
    expect(upgraded).toBe(false);
    expect(await listAudioBlobIds()).toEqual(['a']);
  });
});

describe('reading and changing records', () => {
  it('gives null, false and success for an id it does not hold', async () => {
    expect(await getAudioBlob('nope')).toBeNull();
    expect(await getAudioBlobRecord('nope')).toBeNull();
    expect(await hasAudioBlob('nope')).toBe(false);
    await expect(deleteAudioBlob('nope')).resolves.toBeUndefined();
  });

  it('reports the blob of a record without metadata, and deletes by key', async () => {
    await put({ transcriptId: 'bare', audioBlob: blob(), savedAt: Date.now() }, { transcriptId: 'empty', savedAt: Date.now() });
    expect(await hasAudioBlob('bare')).toBe(true);
    expect(await hasAudioBlob('empty')).toBe(false);
    expect((await getAudioBlob('bare'))?.size).toBe(3);
    await deleteAudioBlob('bare');
    expect(await listAudioBlobIds()).toEqual(['empty']);
  });

  it('overlays the metadata, leaves a record without metadata without, and refuses an unknown id', async () => {
    await put({ transcriptId: 'm', audioBlob: blob(), savedAt: 1, metadata: meta }, { transcriptId: 'bare', audioBlob: blob(), savedAt: 1 });
    await updateAudioBlobMetadata('m', { filename: 'New.webm' });
    expect((await getAudioBlobRecord('m'))?.metadata).toEqual({ ...meta, filename: 'New.webm' });
    await updateAudioBlobMetadata('bare', { filename: 'New.webm' });
    expect((await getAudioBlobRecord('bare'))?.metadata).toBeUndefined();
    await expect(updateAudioBlobMetadata('gone', { filename: 'x' })).rejects.toThrow('Audio blob not found: gone');
    expect(await listAudioBlobIds()).toEqual(['bare', 'm']);
  });

  it('rejects every operation with the open error when storage is refused', async () => {
    const refused = new Error('storage refused');
    globalThis.indexedDB = { open: () => { throw refused; } } as unknown as IDBFactory;
    await expect(listAudioBlobIds()).rejects.toBe(refused);
    await expect(hasAudioBlob('a')).rejects.toBe(refused);
  });
});

describe('purgeOldAudioBlobs', () => {
  it('deletes what was saved more than 7 calendar days ago and keeps undated records', async () => {
    const now = new Date('2025-03-15T12:00:00');
    const minutes = (n: number) => now.getTime() - n * 60_000;
    await put(
      { transcriptId: 'old', audioBlob: blob(), savedAt: minutes(7 * 24 * 60 + 1) },
      { transcriptId: 'old-iso', audioBlob: blob(), savedAt: new Date(minutes(8 * 24 * 60)).toISOString() },
      { transcriptId: 'recent', audioBlob: blob(), savedAt: minutes(6 * 24 * 60 + 23 * 60) },
      { transcriptId: 'undated', audioBlob: blob() },
      { transcriptId: 'unreadable', audioBlob: blob(), savedAt: 'someday' },
    );
    expect(await purgeOldAudioBlobs(now)).toBe(2);
    expect(await listAudioBlobIds()).toEqual(['recent', 'undated', 'unreadable']);
  });
});
