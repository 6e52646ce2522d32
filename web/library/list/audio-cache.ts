// The audio that earlier versions of the client kept in the web view's own database for recordings that never
// reached the service. Nothing here adds a record: the list shows them, the retry sends them, and they are
// removed after the upload, after a delete, or after 7 days.
import type { AudioBlobMetadata } from './entries';

export const AUDIO_CACHE_DB = 'quellary-local';
export const AUDIO_CACHE_VERSION = 2;
export const AUDIO_BLOB_STORE = 'audio_blobs';
export const AUDIO_CACHE_MAX_AGE_DAYS = 7;
/** The stores of the first layout, dropped without carrying their contents over. */
const FIRST_LAYOUT_STORES = ['recordings', 'pending_recordings', 'failed_recordings'] as const;

export interface AudioBlobRecord {
  transcriptId: string;
  audioBlob?: Blob | null;
  /** Milliseconds since 1970 or ISO 8601 text. */
  savedAt?: number | string | null;
  metadata?: AudioBlobMetadata | null;
}

function settled<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** Opens the database at version 2, upgrading an older or missing one first. */
export function openAudioCacheDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(AUDIO_CACHE_DB, AUDIO_CACHE_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(AUDIO_BLOB_STORE)) {
        const store = db.createObjectStore(AUDIO_BLOB_STORE, { keyPath: 'transcriptId' });
        store.createIndex('savedAt', 'savedAt', { unique: false });
      }
      for (const name of FIRST_LAYOUT_STORES) {
        if (db.objectStoreNames.contains(name)) db.deleteObjectStore(name);
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** Runs one transaction on the blob store over a connection of its own, closed when the work is done. */
async function withStore<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => Promise<T>): Promise<T> {
  const db = await openAudioCacheDb();
  try {
    const transaction = db.transaction(AUDIO_BLOB_STORE, mode);
    return await work(transaction.objectStore(AUDIO_BLOB_STORE));
  } finally {
    db.close();
  }
}

export function getAudioBlobRecord(transcriptId: string): Promise<AudioBlobRecord | null> {
  return withStore('readonly', async (store) => ((await settled(store.get(transcriptId))) as AudioBlobRecord | undefined) ?? null);
}

export async function getAudioBlob(transcriptId: string): Promise<Blob | null> {
  const record = await getAudioBlobRecord(transcriptId);
  return record?.audioBlob ?? null;
}

export async function hasAudioBlob(transcriptId: string): Promise<boolean> {
  return (await getAudioBlob(transcriptId)) !== null;
}

export function listAudioBlobIds(): Promise<string[]> {
  return withStore('readonly', async (store) => (await settled(store.getAllKeys())).map(String));
}

/** Deleting a key that is not there succeeds. */
export function deleteAudioBlob(transcriptId: string): Promise<void> {
  return withStore('readwrite', async (store) => {
    await settled(store.delete(transcriptId));
  });
}

/** Overlays the fields on the record's metadata; a record without metadata stays without. */
export function updateAudioBlobMetadata(transcriptId: string, fields: Partial<AudioBlobMetadata>): Promise<void> {
  return withStore('readwrite', async (store) => {
    const record = (await settled(store.get(transcriptId))) as AudioBlobRecord | undefined;
    if (!record) throw new Error(`Audio blob not found: ${transcriptId}`);
    const updated: AudioBlobRecord = record.metadata ? { ...record, metadata: { ...record.metadata, ...fields } } : record;
    await settled(store.put(updated));
  });
}

/**
 * Deletes every record saved before the same clock time 7 calendar days ago (a calendar week across a change of
 * daylight-saving time), and gives how many. A record without a readable savedAt is kept.
 */
export function purgeOldAudioBlobs(now: Date = new Date()): Promise<number> {
  const cutOff = new Date(now);
  cutOff.setDate(cutOff.getDate() - AUDIO_CACHE_MAX_AGE_DAYS);
  return withStore('readwrite', async (store) => {
    const records = (await settled(store.getAll())) as AudioBlobRecord[];
    let count = 0;
    for (const record of records) {
      if (record.savedAt === null || record.savedAt === undefined || record.savedAt === '') continue;
      const saved = new Date(record.savedAt).getTime();
      if (Number.isNaN(saved) || saved >= cutOff.getTime()) continue;
      // The deletes complete with the transaction; the count is known once they are issued.
      store.delete(record.transcriptId);
      count += 1;
    }
    return count;
  });
}
