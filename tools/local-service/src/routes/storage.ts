// Object storage and the service's side of it: presigned single uploads, multipart uploads whose parts go
// straight to storage at signed addresses that expire, and public reads of the stored objects. Objects and parts
// live in a folder on disk, so an upload survives a restart of the service that keeps the same folder.
import { createHash, createHmac, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import { createReadStream, createWriteStream, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { open, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pipeline } from 'node:stream/promises';

import type { FastifyInstance, FastifyRequest } from 'fastify';
import parseRange from 'range-parser';

import type { ServiceContext } from '../context.ts';

const MIB = 1024 * 1024;
export const DEFAULT_PART_SIZE_BYTES = 10 * MIB;
export const DEFAULT_ADDRESS_LIFETIME_MS = 60 * 60 * 1000;
/** What storage takes in one request; a larger body is refused before it is read. */
const MAX_BODY_BYTES = 5 * 1024 * MIB;
const MAX_PARTS = 10_000;

type UploadState = 'open' | 'aborted' | 'completed';

interface UploadMeta {
  uploadId: string;
  key: string;
  account: string;
  contentType: string;
  contentLength: number;
  partSize: number;
  state: UploadState;
}

export interface StoredObject {
  key: string;
  size: number;
}

/** What other modules of the service ask of storage. */
export interface Storage {
  /** The stored object under a key, or null. */
  object(key: string): StoredObject | null;
  /** Where the object under a key is kept on disk, or null when there is none. */
  objectFile(key: string): string | null;
  /** A read address of the key that expires as the other signed addresses do. */
  readAddress(key: string): string;
  /** Stores the bytes under a key of this storage (fixtures). */
  put(key: string, bytes: Uint8Array): void;
  remove(key: string): void;
}

/** The key of one of this storage's addresses (public or signed), or null for any other address. */
export function keyOfAddress(address: string | null | undefined, origin: string): string | null {
  if (!address) return null;
  try {
    const url = new URL(address);
    const key = url.pathname.slice(1);
    return url.origin === origin && KEY_PATTERN.test(key) ? key : null;
  } catch {
    return null;
  }
}

const CONTENT_TYPES: Record<string, string> = { mp3: 'audio/mpeg', webm: 'audio/webm', wav: 'audio/wav', m4a: 'audio/mp4' };

export interface StorageOptions {
  /** Where objects and parts are kept; a folder of its own, removed at close, when none is given. */
  dir?: string | undefined;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value) && value > 0;

/** A URL-safe key for a new object, with the file's own extension when it has a plain one. */
function newKey(filename: unknown): string {
  const extension = typeof filename === 'string' ? /\.([A-Za-z0-9]{1,8})$/.exec(filename)?.[1]?.toLowerCase() : undefined;
  return `uploads/${randomUUID()}.${extension ?? 'mp3'}`;
}

// Keys are made here (uploads/<uuid>.<ext>); anything else is no key of this storage.
const KEY_PATTERN = /^uploads\/[0-9a-f-]{36}\.[a-z0-9]{1,8}$/;

export function registerStorage(app: FastifyInstance, context: ServiceContext, options: StorageOptions = {}): Storage {
  const ownDir = options.dir === undefined;
  const root = options.dir ?? mkdtempSync(path.join(tmpdir(), 'quellary-local-storage-'));
  const objectsDir = path.join(root, 'objects');
  const uploadsDir = path.join(root, 'multipart');
  const ensure = () => {
    mkdirSync(objectsDir, { recursive: true });
    mkdirSync(uploadsDir, { recursive: true });
  };
  ensure();
  if (ownDir) app.addHook('onClose', async () => rmSync(root, { recursive: true, force: true }));

  // Addresses are signed with a secret of this run: an address from before a restart is refused, as an expired one.
  const secret = randomBytes(32);
  let partSizeBytes = DEFAULT_PART_SIZE_BYTES;
  let addressLifetimeMs = DEFAULT_ADDRESS_LIFETIME_MS;

  context.onReset(() => {
    partSizeBytes = DEFAULT_PART_SIZE_BYTES;
    addressLifetimeMs = DEFAULT_ADDRESS_LIFETIME_MS;
    rmSync(objectsDir, { recursive: true, force: true });
    rmSync(uploadsDir, { recursive: true, force: true });
    ensure();
  });
  context.onControl({
    status: () => ({ storage: { partSizeBytes, addressLifetimeMs } }),
    check: (body) => {
      const storage = body['storage'];
      if (storage === undefined) return null;
      if (typeof storage !== 'object' || storage === null) return 'storage must be an object';
      const fields = storage as Record<string, unknown>;
      if (fields['partSizeBytes'] !== undefined && !isCount(fields['partSizeBytes'])) return 'storage.partSizeBytes must be a positive integer';
      const lifetime = fields['addressLifetimeMs'];
      if (lifetime !== undefined && (typeof lifetime !== 'number' || !(lifetime >= 0))) return 'storage.addressLifetimeMs must be a number from 0';
      return null;
    },
    apply: (body) => {
      const fields = (body['storage'] ?? {}) as Record<string, number | undefined>;
      partSizeBytes = fields['partSizeBytes'] ?? partSizeBytes;
      addressLifetimeMs = fields['addressLifetimeMs'] ?? addressLifetimeMs;
    },
  });

  const objectPath = (key: string) => path.join(objectsDir, key);
  const metaPath = (uploadId: string) => path.join(uploadsDir, `${uploadId}.json`);
  const partsDir = (uploadId: string) => path.join(uploadsDir, uploadId);

  const readMeta = (uploadId: unknown): UploadMeta | null => {
    if (typeof uploadId !== 'string' || !/^[0-9a-f-]{36}$/.test(uploadId)) return null;
    try {
      return JSON.parse(readFileSync(metaPath(uploadId), 'utf8')) as UploadMeta;
    } catch {
      return null;
    }
  };
  const writeMeta = (meta: UploadMeta) => writeFileSync(metaPath(meta.uploadId), JSON.stringify(meta));

  const heldParts = (uploadId: string) => {
    let names: string[] = [];
    try {
      names = readdirSync(partsDir(uploadId));
    } catch {
      return [];
    }
    return names
      .filter((name) => /^\d+$/.test(name))
      .map((name) => ({ partNumber: Number(name), size: statSync(path.join(partsDir(uploadId), name)).size }))
      .sort((a, b) => a.partNumber - b.partNumber);
  };

  // --- signed addresses -------------------------------------------------------------------------------------

  // A write address and a read address of the same key are signed apart, so that neither serves as the other.
  const signatureOf = (target: string, expires: number, method = 'PUT') =>
    createHmac('sha256', secret).update(`${method}\n${target}\n${expires}`).digest('hex');
  const signedAddress = (target: string, method = 'PUT') => {
    const expires = context.now().getTime() + addressLifetimeMs;
    return `${context.origin}${target}?expires=${expires}&signature=${signatureOf(target, expires, method)}`;
  };

  const storage: Storage = {
    object(key) {
      if (!KEY_PATTERN.test(key)) return null;
      try {
        const info = statSync(objectPath(key));
        return info.isFile() ? { key, size: info.size } : null;
      } catch {
        return null;
      }
    },
    objectFile(key) {
      return storage.object(key) ? objectPath(key) : null;
    },
    readAddress: (key) => signedAddress(`/${key}`, 'GET'),
    put(key, bytes) {
      if (!KEY_PATTERN.test(key)) throw new Error(`not a key of this storage: ${key}`);
      mkdirSync(path.dirname(objectPath(key)), { recursive: true });
      writeFileSync(objectPath(key), bytes);
    },
    remove(key) {
      if (KEY_PATTERN.test(key)) rmSync(objectPath(key), { force: true });
    },
  };

  /** Why storage refuses the request, or null when its address is signed, unexpired and carries no token. */
  const refusal = (request: FastifyRequest, target: string, method = 'PUT'): { status: number; error: string } | null => {
    // Storage authorises by the address alone; a token here is one that leaked from the API's client.
    if (request.headers.authorization !== undefined) return { status: 400, error: 'Storage takes no Authorization header' };
    const query = request.query as Record<string, string | undefined>;
    const expires = Number(query['expires']);
    const given = Buffer.from(query['signature'] ?? '', 'hex');
    const wanted = Buffer.from(signatureOf(target, expires, method), 'hex');
    if (!Number.isFinite(expires) || given.length !== wanted.length || !timingSafeEqual(given, wanted)) {
      return { status: 403, error: 'Signature does not match' };
    }
    if (context.now().getTime() >= expires) return { status: 403, error: 'Request has expired' };
    return null;
  };

  /** Streams the request's body into `file`, whole or not at all: a cut-off body leaves nothing behind. */
  const receive = async (request: FastifyRequest, file: string): Promise<number> => {
    const temporary = `${file}.${randomUUID()}.partial`;
    mkdirSync(path.dirname(file), { recursive: true });
    try {
      await pipeline(request.raw, createWriteStream(temporary, { highWaterMark: 1 << 20 }));
      const size = statSync(temporary).size;
      const declared = request.headers['content-length'];
      if (declared !== undefined && Number(declared) !== size) throw new Error('body shorter than its Content-Length');
      renameSync(temporary, file);
      return size;
    } catch (error) {
      rmSync(temporary, { force: true });
      throw error;
    }
  };

  const tooLarge = (request: FastifyRequest) => Number(request.headers['content-length'] ?? 0) > MAX_BODY_BYTES;

  // --- storage's own routes: bodies are taken as raw bytes, never parsed ---------------------------------------

  void app.register(async (scope) => {
    scope.removeAllContentTypeParsers();
    scope.addContentTypeParser('*', (_request, _payload, done) => done(null));

    // A single presigned upload, and the public read of a stored object.
    scope.put('/uploads/*', async (request, reply) => {
      const key = (request.url.split('?')[0] ?? '').slice(1);
      const refused = refusal(request, `/${key}`);
      if (refused) return reply.code(refused.status).send({ error: refused.error });
      if (!KEY_PATTERN.test(key)) return reply.code(404).send({ error: 'No such key' });
      if (tooLarge(request)) return reply.code(413).send({ error: 'Object too large' });
      await receive(request, objectPath(key));
      return reply.code(200).send({ ok: true });
    });

    // A read through a signed address (the transcripts' `audio_url`) holds until the address expires; the
    // public address (`publicUrl`) always reads. Both answer a byte range, as a media element asks for one.
    scope.get('/uploads/*', async (request, reply) => {
      const key = (request.url.split('?')[0] ?? '').slice(1);
      const signed = (request.query as Record<string, unknown>)['signature'] !== undefined;
      const refused = signed
        ? refusal(request, `/${key}`, 'GET')
        : request.headers.authorization !== undefined
          ? { status: 400, error: 'Storage takes no Authorization header' }
          : null;
      if (refused) return reply.code(refused.status).send({ error: refused.error });
      const object = storage.object(key);
      if (!object) return reply.code(404).send({ error: 'No such key' });
      const extension = key.slice(key.lastIndexOf('.') + 1);
      void reply.type(CONTENT_TYPES[extension] ?? 'application/octet-stream').header('accept-ranges', 'bytes');
      const range = request.headers.range;
      const ranges = range === undefined ? -2 : parseRange(object.size, range, { combine: true });
      if (ranges === -1) return reply.code(416).header('content-range', `bytes */${object.size}`).send();
      // No range, a malformed one (which HTTP lets a server ignore) or several: the whole object.
      if (ranges === -2 || ranges.length !== 1) {
        return reply.header('content-length', object.size).send(createReadStream(objectPath(key)));
      }
      const { start, end } = ranges[0]!;
      return reply
        .code(206)
        .header('content-range', `bytes ${start}-${end}/${object.size}`)
        .header('content-length', end - start + 1)
        .send(createReadStream(objectPath(key), { start, end }));
    });

    // One part of a multipart upload.
    scope.put<{ Params: { uploadId: string; partNumber: string } }>('/multipart/:uploadId/:partNumber', async (request, reply) => {
      const { uploadId, partNumber } = request.params;
      const refused = refusal(request, `/multipart/${uploadId}/${partNumber}`);
      if (refused) return reply.code(refused.status).send({ error: refused.error });
      const meta = readMeta(uploadId);
      if (!meta || meta.state === 'completed') return reply.code(404).send({ error: 'No such upload' });
      if (meta.state === 'aborted') return reply.code(410).send({ error: 'Upload aborted' });
      if (!/^\d+$/.test(partNumber) || Number(partNumber) < 1 || Number(partNumber) > MAX_PARTS) {
        return reply.code(400).send({ error: 'Invalid part number' });
      }
      if (tooLarge(request)) return reply.code(413).send({ error: 'Part too large' });
      await receive(request, path.join(partsDir(uploadId), String(Number(partNumber))));
      return reply.code(200).send({ ok: true });
    });
  });

  // --- the service's API ---------------------------------------------------------------------------------------

  app.post<{ Body: unknown }>('/api/storage/presign', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = (request.body ?? {}) as Record<string, unknown>;
    if (!isText(body['filename']) || !isText(body['contentType'])) {
      return reply.code(400).send({ error: 'filename and contentType are required' });
    }
    const key = newKey(body['filename']);
    return { uploadUrl: signedAddress(`/${key}`), key, publicUrl: `${context.origin}/${key}` };
  });

  app.post<{ Body: unknown }>('/api/storage/multipart', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = request.body;
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return reply.code(400).send({ error: 'body must be an object' });
    const fields = body as Record<string, unknown>;
    const fail = (status: number, error: string) => reply.code(status).send({ error });

    if (fields['action'] === 'create') {
      const { filename, contentType, contentLength } = fields;
      if (!isText(filename) || !isText(contentType)) return fail(400, 'filename and contentType are required');
      if (!isCount(contentLength)) return fail(400, 'contentLength must be a positive integer');
      if (Math.ceil(contentLength / partSizeBytes) > MAX_PARTS) return fail(400, 'Too many parts');
      const meta: UploadMeta = {
        uploadId: randomUUID(),
        key: newKey(filename),
        account: account.userId,
        contentType,
        contentLength,
        partSize: partSizeBytes,
        state: 'open',
      };
      writeMeta(meta);
      return { key: meta.key, uploadId: meta.uploadId, partSizeBytes: meta.partSize };
    }

    // Every other action names an upload of this account.
    const meta = readMeta(fields['uploadId']);
    if (!meta || meta.account !== account.userId || meta.key !== fields['key']) return fail(404, 'No such upload');
    const parts = Math.ceil(meta.contentLength / meta.partSize);
    const publicUrl = `${context.origin}/${meta.key}`;

    switch (fields['action']) {
      case 'status':
        if (meta.state === 'aborted') return fail(410, 'Upload aborted');
        if (meta.state === 'completed') return fail(404, 'No such upload');
        return { parts: heldParts(meta.uploadId) };

      case 'sign': {
        if (meta.state === 'aborted') return fail(410, 'Upload aborted');
        if (meta.state === 'completed') return fail(404, 'No such upload');
        const numbers = fields['partNumbers'];
        if (!Array.isArray(numbers) || numbers.length === 0 || !numbers.every((n) => isCount(n) && n <= parts)) {
          return fail(400, `partNumbers must list part numbers from 1 to ${parts}`);
        }
        return {
          urls: (numbers as number[]).map((partNumber) => ({
            partNumber,
            url: signedAddress(`/multipart/${meta.uploadId}/${partNumber}`),
          })),
        };
      }

      case 'complete': {
        // A complete whose answer was lost may come again: the joined object is the answer.
        if (meta.state === 'completed') return { key: meta.key, publicUrl };
        if (meta.state === 'aborted') return fail(410, 'Upload aborted');
        if (fields['expectedParts'] !== parts) return fail(400, `expectedParts must be ${parts}`);
        const held = new Map(heldParts(meta.uploadId).map((part) => [part.partNumber, part.size]));
        for (let n = 1; n <= parts; n += 1) {
          const wanted = Math.min(meta.partSize, meta.contentLength - (n - 1) * meta.partSize);
          if (!held.has(n)) return fail(400, `Part ${n} is missing`);
          if (held.get(n) !== wanted) return fail(400, `Part ${n} has ${held.get(n)} bytes, not ${wanted}`);
        }
        const joined = `${objectPath(meta.key)}.${randomUUID()}.partial`;
        mkdirSync(path.dirname(joined), { recursive: true });
        // Part by part, each read whole: a part is at most the part size, and streaming it in small chunks made
        // the join of a long recording cost as much as its upload.
        try {
          const out = await open(joined, 'w');
          try {
            for (let n = 1; n <= parts; n += 1) await out.writeFile(await readFile(path.join(partsDir(meta.uploadId), String(n))));
          } finally {
            await out.close();
          }
          renameSync(joined, objectPath(meta.key));
        } catch (error) {
          rmSync(joined, { force: true });
          throw error;
        }
        rmSync(partsDir(meta.uploadId), { recursive: true, force: true });
        writeMeta({ ...meta, state: 'completed' });
        return { key: meta.key, publicUrl };
      }

      case 'abort':
        if (meta.state === 'completed') return fail(404, 'No such upload');
        rmSync(partsDir(meta.uploadId), { recursive: true, force: true });
        writeMeta({ ...meta, state: 'aborted' });
        return { ok: true };

      default:
        return fail(400, 'action must be one of create, status, sign, complete, abort');
    }
  });

  // What storage holds, for tests: objects with their sizes and SHA-256, uploads with their parts.
  app.get('/__control/storage', async () => {
    const objects: Array<StoredObject & { sha256: string }> = [];
    const walk = (dir: string, prefix: string) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const key = `${prefix}${entry.name}`;
        if (entry.isDirectory()) walk(path.join(dir, entry.name), `${key}/`);
        else if (KEY_PATTERN.test(key)) {
          const bytes = readFileSync(path.join(dir, entry.name));
          objects.push({ key, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
        }
      }
    };
    walk(objectsDir, '');
    const uploads = readdirSync(uploadsDir)
      .filter((name) => name.endsWith('.json'))
      .map((name) => readMeta(name.slice(0, -'.json'.length)))
      .filter((meta): meta is UploadMeta => meta !== null)
      .map((meta) => ({ uploadId: meta.uploadId, key: meta.key, state: meta.state, parts: heldParts(meta.uploadId) }));
    return { objects, uploads };
  });

  return storage;
}
