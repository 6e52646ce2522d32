// Large recordings go to object storage in parts: the service opens a multipart upload, signs short-lived part
// addresses and joins the parts; the page PUTs each part straight to storage. A record in local storage lets a
// later call under the same resume key carry an interrupted upload on, sending only the parts the service lacks.
import { statusOf, withRetry } from './retry';

/** Files of more bytes than this go up in parts; the rest in one presigned PUT. */
export const MULTIPART_THRESHOLD_BYTES = 25 * 1024 * 1024;
/** Parts signed together in one request. */
export const PARTS_PER_BATCH = 6;
export const MAX_PARTS_IN_FLIGHT = 3;
/** A signed part address this old (45 min) is signed again before it is used. */
export const RESIGN_AFTER_MS = 2_700_000;
/** New uploads started in one call because the service no longer knows the one under way (410 or 404). */
export const MAX_RESTARTS = 2;
export const RESUME_RECORD_PREFIX = 'quellary_mpu_';

/** The bytes to send: an in-memory byte array and a file object both serve. */
export interface UploadSource {
  size: number;
  /** Bytes start up to but not including end, in a form that can be a request body. */
  slice(start: number, end: number): BodyInit;
}

export type MultipartRequest =
  | { action: 'create'; filename: string; contentType: string; contentLength: number }
  | { action: 'status'; key: string; uploadId: string }
  | { action: 'sign'; key: string; uploadId: string; partNumbers: number[] }
  | { action: 'complete'; key: string; uploadId: string; expectedParts: number }
  | { action: 'abort'; key: string; uploadId: string };

/** Sends one body (not yet JSON) to the service's multipart endpoint. */
export type MultipartPost = (body: MultipartRequest) => Promise<Response>;

/** The resume record, kept as JSON under `quellary_mpu_<resumeKey>`. */
export interface MultipartUploadRecord {
  key: string;
  uploadId: string;
  /** Bytes per part. */
  partSize: number;
  /** The source's byte length when the upload was created. */
  size: number;
  /** Sent with create; kept, never compared. */
  filename: string;
}

export interface UploadMultipartOptions {
  source: UploadSource;
  filename: string;
  contentType: string;
  /** Names the resume record; callers pass the transcript id. */
  resumeKey: string;
  post: MultipartPost;
  signal?: AbortSignal | undefined;
  /** Called after each accepted part with the bytes the service now holds and the source's size. */
  onProgress?: ((bytesDone: number, totalBytes: number) => void) | undefined;
}

export interface MultipartUploadResult {
  key: string;
  publicUrl: string;
  /** The service held at least one whole part of this upload before this call sent any. */
  resumed: boolean;
}

/** A refusal by the multipart endpoint ("server") or by object storage ("storage"). */
export type RefusedError = Error & { status: number; refusedBy: 'server' | 'storage' };

type Reply = Record<string, unknown>;

const storageKeyOf = (resumeKey: string) => RESUME_RECORD_PREFIX + resumeKey;

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';
const isPartSize = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value > 0;

function readStored(resumeKey: string): unknown {
  try {
    const text = localStorage.getItem(storageKeyOf(resumeKey));
    return text === null ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

/**
 * The stored record when it can carry an upload of `size` bytes on (any size when none is given): it must name
 * its upload and have a whole, positive part size, or the parts could not be counted.
 */
export function loadMultipartRecord(resumeKey: string, size?: number): MultipartUploadRecord | null {
  const stored = readStored(resumeKey);
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return null;
  const record = stored as Partial<Record<keyof MultipartUploadRecord, unknown>>;
  if (!isText(record.key) || !isText(record.uploadId) || !isPartSize(record.partSize)) return null;
  if (typeof record.size !== 'number' || (size !== undefined && record.size !== size)) return null;
  return {
    key: record.key,
    uploadId: record.uploadId,
    partSize: record.partSize,
    size: record.size,
    filename: typeof record.filename === 'string' ? record.filename : '',
  };
}

/** Stores the record; a storage that refuses leaves the upload without one, and it runs on. */
export function saveMultipartRecord(resumeKey: string, record: MultipartUploadRecord): void {
  try {
    localStorage.setItem(storageKeyOf(resumeKey), JSON.stringify(record));
  } catch {
    // Without a record the upload cannot be carried on later, but this one goes on.
  }
}

export function dropMultipartRecord(resumeKey: string): void {
  try {
    localStorage.removeItem(storageKeyOf(resumeKey));
  } catch {
    // Nothing more can be done about a storage that refuses.
  }
}

/** Number of parts of a source of `size` bytes. */
export function partCount(size: number, partSize: number): number {
  return Math.ceil(size / partSize);
}

/** Bytes of part n (from 1): only the last part may be shorter than the part size. */
export function expectedPartSize(partNumber: number, partSize: number, size: number): number {
  return Math.min(partSize, size - (partNumber - 1) * partSize);
}

function refused(message: string, status: number, refusedBy: 'server' | 'storage'): RefusedError {
  return Object.assign(new Error(message), { status, refusedBy });
}

/** Sends one action and gives the parsed reply; a refusal throws with the reply's `error` and its status. */
export async function callMultipartAction(post: MultipartPost, body: MultipartRequest): Promise<Reply> {
  const response = await post(body);
  const text = await response.text();
  let reply: Reply = {};
  if (text !== '') {
    try {
      const parsed = JSON.parse(text) as unknown;
      if (typeof parsed === 'object' && parsed !== null) reply = parsed as Reply;
    } catch {
      reply = {};
    }
  }
  if (!response.ok) {
    const message = isText(reply['error']) ? reply['error'] : `Multipart ${body.action} failed with ${response.status}`;
    throw refused(message, response.status, 'server');
  }
  return reply;
}

/**
 * Gives up the upload stored under the resume key for good: the record goes, and the service is told to drop
 * the upload when the record named one. Never fails.
 */
export async function abortMultipartUpload(resumeKey: string, post: MultipartPost): Promise<void> {
  const stored = readStored(resumeKey);
  dropMultipartRecord(resumeKey);
  if (typeof stored !== 'object' || stored === null) return;
  const { key, uploadId } = stored as { key?: unknown; uploadId?: unknown };
  if (typeof key !== 'string' || typeof uploadId !== 'string' || !key || !uploadId) return;
  try {
    await callMultipartAction(post, { action: 'abort', key, uploadId });
  } catch {
    // The service forgets unfinished uploads by itself in the end.
  }
}

async function createUpload(options: UploadMultipartOptions): Promise<MultipartUploadRecord> {
  const { source, filename, contentType, resumeKey, post } = options;
  await abortMultipartUpload(resumeKey, post);
  const reply = await callMultipartAction(post, { action: 'create', filename, contentType, contentLength: source.size });
  const { key, uploadId, partSizeBytes } = reply;
  // Without these the parts could neither be counted nor signed; no record is kept of such an upload.
  if (!isText(key) || !isText(uploadId) || !isPartSize(partSizeBytes)) {
    throw Object.assign(new Error('Multipart create failed: invalid reply'), { refusedBy: 'server' as const });
  }
  const record = { key, uploadId, partSize: partSizeBytes, size: source.size, filename };
  saveMultipartRecord(resumeKey, record);
  return record;
}

/** Parts that the service holds whole; a part listed with another size is sent again. */
function partsDone(reply: Reply, record: MultipartUploadRecord, parts: number): Set<number> {
  const done = new Set<number>();
  const listed = Array.isArray(reply['parts']) ? (reply['parts'] as unknown[]) : [];
  for (const entry of listed) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { partNumber, size } = entry as { partNumber?: unknown; size?: unknown };
    if (typeof partNumber !== 'number' || !Number.isInteger(partNumber) || partNumber < 1 || partNumber > parts) continue;
    if (size === expectedPartSize(partNumber, record.partSize, record.size)) done.add(partNumber);
  }
  return done;
}

const isGone = (error: unknown) => {
  const status = (error as { status?: unknown } | null)?.status;
  return status === 410 || status === 404;
};

/** Runs one multipart upload, or carries on the one stored under the resume key, and completes it. */
export async function uploadMultipart(options: UploadMultipartOptions): Promise<MultipartUploadResult> {
  const { source, resumeKey, post, signal, onProgress } = options;
  if (!(source.size > 0)) throw new Error('Nothing to upload');

  let record: MultipartUploadRecord;
  let status: Reply;
  for (let restarts = 0; ; restarts += 1) {
    record = loadMultipartRecord(resumeKey, source.size) ?? (await createUpload(options));
    try {
      status = await callMultipartAction(post, { action: 'status', key: record.key, uploadId: record.uploadId });
      break;
    } catch (error) {
      if (!isGone(error)) throw error;
      // The service no longer knows the upload: a new one starts, with no abort for the old.
      dropMultipartRecord(resumeKey);
      if (restarts >= MAX_RESTARTS) throw error;
    }
  }

  const { key, uploadId, partSize, size } = record;
  const parts = partCount(size, partSize);
  const done = partsDone(status, record, parts);
  const resumed = done.size > 0;
  const toSend: number[] = [];
  for (let n = 1; n <= parts; n += 1) if (!done.has(n)) toSend.push(n);

  let bytesDone = 0;
  for (const n of done) bytesDone += expectedPartSize(n, partSize, size);

  const addresses = new Map<number, { url: string; signedAt: number }>();
  const sign = async (partNumbers: number[]) => {
    const signedAt = Date.now();
    const reply = await callMultipartAction(post, { action: 'sign', key, uploadId, partNumbers });
    const urls = Array.isArray(reply['urls']) ? (reply['urls'] as unknown[]) : [];
    for (const entry of urls) {
      if (typeof entry !== 'object' || entry === null) continue;
      const { partNumber, url } = entry as { partNumber?: unknown; url?: unknown };
      if (typeof partNumber === 'number' && isText(url)) addresses.set(partNumber, { url, signedAt });
    }
  };
  const noAddress = (n: number) => new Error(`No upload URL for part ${n}`);

  const put = async (n: number, url: string) => {
    const start = (n - 1) * partSize;
    const body = source.slice(start, Math.min(n * partSize, size));
    const response = await fetch(url, signal ? { method: 'PUT', body, signal } : { method: 'PUT', body });
    if (!response.ok) throw refused(`Part ${n} rejected with ${response.status}`, response.status, 'storage');
  };

  const sendPart = async (n: number) => {
    try {
      await withRetry(async () => {
        const cached = addresses.get(n);
        if (!cached || Date.now() - cached.signedAt >= RESIGN_AFTER_MS) {
          addresses.delete(n);
          await sign([n]);
        }
        const address = addresses.get(n);
        if (!address) throw noAddress(n);
        await put(n, address.url);
      }, 3, 2000);
    } catch (error) {
      const status = statusOf(error);
      if ((status !== 401 && status !== 403) || signal?.aborted) throw error;
      // Storage no longer takes the address: one fresh signature, then only that address.
      addresses.delete(n);
      await sign([n]);
      const address = addresses.get(n);
      if (!address) throw noAddress(n);
      await withRetry(() => put(n, address.url), 3, 2000);
    }
    bytesDone += expectedPartSize(n, partSize, size);
    onProgress?.(bytesDone, size);
  };

  for (let first = 0; first < toSend.length; first += PARTS_PER_BATCH) {
    if (signal?.aborted) throw new DOMException('Upload cancelled', 'AbortError');
    const batch = toSend.slice(first, first + PARTS_PER_BATCH);
    await sign(batch);
    let next = 0;
    const worker = async () => {
      while (next < batch.length) {
        const n = batch[next] as number;
        next += 1;
        await sendPart(n);
      }
    };
    await Promise.all(Array.from({ length: Math.min(MAX_PARTS_IN_FLIGHT, batch.length) }, worker));
  }

  const completed = await callMultipartAction(post, { action: 'complete', key, uploadId, expectedParts: parts });
  dropMultipartRecord(resumeKey);
  // The service has joined the parts: a reply short of fields must not turn that into a failure.
  return {
    key: isText(completed['key']) ? completed['key'] : key,
    publicUrl: typeof completed['publicUrl'] === 'string' ? completed['publicUrl'] : '',
    resumed,
  };
}
