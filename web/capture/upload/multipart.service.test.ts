// @vitest-environment node
// The multipart upload against the real local service over loopback: no fetch double, real storage on disk, real
// dropped connections and a real restart of the service between two calls.
import { type ChildProcess, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { type MultipartPost, type MultipartRequest, uploadMultipart, type UploadMultipartOptions } from './multipart';
import { storageKeyFromUrl } from './storage-key';

const MIB = 1024 * 1024;
const PART = 5 * MIB;
const SERVICE_DIR = fileURLToPath(new URL('../../../tools/local-service/', import.meta.url));
const TOKEN = 'Bearer local-token-kite';

/** The local service as its own process, on a port that stays its own across a restart. */
class LocalService {
  origin = '';
  private process: ChildProcess | null = null;
  readonly storageDir = mkdtempSync(path.join(tmpdir(), 'quellary-upload-service-'));

  async start(): Promise<void> {
    const port = this.origin ? new URL(this.origin).port : '0';
    const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', port, '--storage-dir', this.storageDir], {
      cwd: SERVICE_DIR,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.process = child;
    const first = await new Promise<string>((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`the local service ended (${code}) before it listened`)));
      createInterface({ input: child.stdout! }).once('line', resolve);
    });
    this.origin = /^listening on (\S+)$/.exec(first)?.[1] ?? '';
    expect(this.origin).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
  }

  async stop(): Promise<void> {
    const child = this.process;
    this.process = null;
    if (!child || child.exitCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await ended;
  }

  dispose(): void {
    rmSync(this.storageDir, { recursive: true, force: true });
  }

  async control(method: string, route: string, body?: unknown): Promise<unknown> {
    const response = await fetch(this.origin + route, {
      method,
      ...(body === undefined ? {} : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
    });
    expect(response.ok).toBe(true);
    return response.json();
  }

  /** The part numbers that the storage holds for an upload. */
  async heldParts(uploadId: string): Promise<number[]> {
    const { uploads } = (await this.control('GET', '/__control/storage')) as { uploads: Array<{ uploadId: string; parts: Array<{ partNumber: number }> }> };
    return (uploads.find((upload) => upload.uploadId === uploadId)?.parts ?? []).map((part) => part.partNumber);
  }

  /** The part numbers that PUTs went to, from the request log's entries after the first `from`. */
  async partsPut(uploadId: string, from = 0): Promise<number[]> {
    const log = (await this.control('GET', '/__control/requests')) as Array<{ method: string; path: string }>;
    const prefix = `/multipart/${uploadId}/`;
    return log
      .slice(from)
      .filter((entry) => entry.method === 'PUT' && entry.path.startsWith(prefix))
      .map((entry) => Number(entry.path.slice(prefix.length)));
  }

  async logLength(): Promise<number> {
    return ((await this.control('GET', '/__control/requests')) as unknown[]).length;
  }
}

/** Storage of the web view's kind, in memory, for a test run under Node. */
class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

/** Numbers from a seed, so that each "random" point of a case is the same on every run. */
function seeded(seed: number): (below: number) => number {
  let state = seed >>> 0;
  return (below) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * below);
  };
}

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

const service = new LocalService();
const SOURCE = new Uint8Array(randomBytes(60 * MIB));
const PARTS = SOURCE.length / PART;

type Spy = (body: MultipartRequest, reply?: unknown) => Promise<void> | void;

/**
 * The page's post: the body as JSON to the multipart endpoint, signed in. `before` may act on a request before it
 * goes out, `after` on the exchange once the reply has come.
 */
function postVia({ before, after }: { before?: Spy; after?: Spy } = {}): MultipartPost {
  return async (body) => {
    if (before) await before(body);
    const response = await fetch(`${service.origin}/api/storage/multipart`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: TOKEN },
      body: JSON.stringify(body),
    });
    if (after) await after(body, await response.clone().json().catch(() => null));
    return response;
  };
}

function upload(resumeKey: string, post: MultipartPost, extra: Partial<UploadMultipartOptions> = {}) {
  return uploadMultipart({
    source: { size: SOURCE.length, slice: (start, end) => SOURCE.slice(start, end) },
    filename: 'long meeting.mp3',
    contentType: 'audio/mpeg',
    resumeKey,
    post,
    ...extra,
  });
}

async function storedSha(publicUrl: string): Promise<string> {
  const response = await fetch(publicUrl);
  expect(response.status).toBe(200);
  return sha256(new Uint8Array(await response.arrayBuffer()));
}

beforeAll(async () => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  // The retry's warnings, one per failed attempt; what they say is the unit tests' matter.
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await service.start();
  // Starting the service's process takes long on a busy machine.
}, 180_000);
afterAll(async () => {
  await service.stop();
  service.dispose();
  vi.unstubAllGlobals();
}, 60_000);
beforeEach(async () => {
  localStorage.clear();
  await service.control('POST', '/__control/reset');
  await service.control('PATCH', '/__control', { storage: { partSizeBytes: PART } });
}, 60_000);

describe('the multipart upload against the local service', () => {
  it('sends 60 MiB in 5 MiB parts, and storage holds exactly the source', { timeout: 60_000 }, async () => {
    const result = await upload('whole', postVia());
    expect(result.resumed).toBe(false);
    expect(storageKeyFromUrl(result.publicUrl)).toBe(result.key);
    expect(await storedSha(result.publicUrl)).toBe(sha256(SOURCE));
    expect(localStorage.getItem('quellary_mpu_whole')).toBeNull();
  });

  type CutOff = {
    /** Cuts the first call off; `uploadId` is known once the create reply has come. */
    post: (random: (below: number) => number, cut: { controller: AbortController }) => MultipartPost;
    onProgress?: (random: (below: number) => number, cut: { controller: AbortController }) => (done: number) => void;
    /** Brings the service back, when the cut took it down. */
    recover?: () => Promise<void>;
    failure: RegExp;
  };

  const CUT_OFFS: Array<[string, number, CutOff]> = [
    [
      'the connection dropped part-way through one part, on every attempt',
      7,
      {
        post: (random) =>
          postVia({ after: async (body, reply) => {
            if (body.action !== 'create') return;
            const { uploadId } = reply as { uploadId: string };
            const part = 1 + random(PARTS);
            await service.control('POST', '/__control/faults', {
              method: 'PUT',
              route: `/multipart/${uploadId}/${part}`,
              times: 4,
              action: { kind: 'drop', afterBytes: 1 + random(PART - 1) },
            });
          } }),
        failure: /fetch failed|network|socket/i,
      },
    ],
    ...[3, 11].map(
      (seed): [string, number, CutOff] => [
        "the page's run cancelled",
        seed,
        {
          post: () => postVia(),
          // Within the first batch, so that the call is cut off for sure: once the abort has come, the next
          // batch does not start, whichever parts still in flight get their answers first.
          onProgress: (random, cut) => {
            const after = (1 + random(6)) * PART;
            return (done) => {
              if (done >= after) cut.controller.abort();
            };
          },
          failure: /abort|cancel/i,
        },
      ],
    ),
    [
      'the service restarted between two batches',
      5,
      {
        post: () =>
          postVia({
            before: async (body) => {
              if (body.action === 'sign' && body.partNumbers[0] === 7) await service.stop();
            },
          }),
        recover: () => service.start(),
        failure: /fetch failed|ECONNREFUSED/i,
      },
    ],
  ];

  it.each(CUT_OFFS)('carries an upload on after a cut-off: %s (seed %i)', { timeout: 120_000 }, async (_name, seed, cutOff) => {
    const random = seeded(seed);
    const cut = { controller: new AbortController() };
    const first = await upload('resumed', cutOff.post(random, cut), {
      signal: cut.controller.signal,
      onProgress: cutOff.onProgress?.(random, cut),
    }).then(
      () => null,
      (error: unknown) => error,
    );
    expect(String((first as Error)?.message ?? first) + String((first as Error & { cause?: unknown })?.cause ?? '')).toMatch(cutOff.failure);
    await cutOff.recover?.();

    const record = JSON.parse(localStorage.getItem('quellary_mpu_resumed') ?? 'null') as { uploadId: string } | null;
    expect(record).not.toBeNull();
    // A part that was in flight when the run was cut off may still be stored after the cut: the parts held are
    // read once the service has stopped taking them.
    let heldBefore = await service.heldParts(record!.uploadId);
    for (let tries = 0; tries < 50; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      const again = await service.heldParts(record!.uploadId);
      if (again.length === heldBefore.length) break;
      heldBefore = again;
    }
    expect(heldBefore.length).toBeLessThan(PARTS);
    const logFrom = await service.logLength();

    const result = await upload('resumed', postVia());
    expect(result.resumed).toBe(heldBefore.length > 0);
    expect(await storedSha(result.publicUrl)).toBe(sha256(SOURCE));
    const sentAgain = await service.partsPut(record!.uploadId, logFrom);
    expect(sentAgain.filter((part) => heldBefore.includes(part))).toEqual([]);
    expect(new Set([...heldBefore, ...sentAgain]).size).toBe(PARTS);
  });

  it('signs a part again when storage refuses its expired address, and completes', { timeout: 60_000 }, async () => {
    await service.control('PATCH', '/__control', { storage: { addressLifetimeMs: 0 } });
    let batchSigns = 0;
    const post = postVia({
      after: async (body) => {
        // Addresses of the first batch are expired when they arrive; every later signature lives an hour.
        if (body.action === 'sign' && body.partNumbers.length > 1 && ++batchSigns === 1) {
          await service.control('PATCH', '/__control', { storage: { addressLifetimeMs: 3_600_000 } });
        }
      },
    });
    const logFrom = await service.logLength();
    const result = await upload('expired', post);
    expect(await storedSha(result.publicUrl)).toBe(sha256(SOURCE));
    const log = ((await service.control('GET', '/__control/requests')) as Array<{ method: string; path: string; body: MultipartRequest | null }>).slice(logFrom);
    const signs = log.filter((entry) => entry.body?.action === 'sign').map((entry) => (entry.body as { partNumbers: number[] }).partNumbers);
    expect(signs.filter((numbers) => numbers.length === 1).map(([n]) => n).sort((a, b) => a! - b!)).toEqual([1, 2, 3, 4, 5, 6]);
    expect(signs.filter((numbers) => numbers.length > 1)).toEqual([[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]]);
  });
});
