// The service's transcripts, storage and jobs: what the page's upload and transcription rely on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';

import { buildService } from './server.ts';

const MIB = 1024 * 1024;
const kite = { authorization: 'Bearer local-token-kite' };
const wren = { authorization: 'Bearer local-token-wren' };

let service: FastifyInstance;
let clock: number;
let storageDir: string;

beforeEach(() => {
  clock = Date.parse('2026-12-15T12:00:00.000Z');
  storageDir = mkdtempSync(path.join(tmpdir(), 'quellary-uploads-test-'));
  service = buildService({ now: () => new Date(clock), storageDir });
});
afterEach(async () => {
  await service.close();
  rmSync(storageDir, { recursive: true, force: true });
});

const api = (method: 'GET' | 'POST' | 'PATCH', url: string, payload?: object, headers: Record<string, string> = kite) =>
  service.inject(payload === undefined ? { method, url, headers } : { method, url, headers, payload });
const multipart = (payload: object, headers = kite) => api('POST', '/api/storage/multipart', payload, headers);
const control = (payload: object) => service.inject({ method: 'PATCH', url: '/__control', payload });
/** PUTs bytes to an address the service handed out (its origin is the default one; the path and query count). */
const put = (address: string, bytes: Buffer, headers: Record<string, string> = {}) => {
  const url = new URL(address);
  return service.inject({ method: 'PUT', url: url.pathname + url.search, payload: bytes, headers });
};
const pathOf = (address: string) => new URL(address).pathname;
const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

const RECORD = { id: 't-1', filename: 'talk.mp3', duration: 0.5, language: 'auto', output_format: 'plain', enable_diarization: false, created_at: '2026-12-15T11:59:00.000Z' };

describe('transcript records', () => {
  test('are created once per id, read back, and keep the outcome of a failed upload as error_code', async () => {
    const created = await api('POST', '/api/transcripts', RECORD);
    assert.equal(created.statusCode, 201);
    assert.equal(created.json().id, 't-1');
    const again = await api('POST', '/api/transcripts', { ...RECORD, filename: 'other.mp3' });
    assert.equal(again.statusCode, 200);
    assert.equal(again.json().filename, 'talk.mp3');
    assert.equal((await api('POST', '/api/transcripts', RECORD, wren)).statusCode, 409);

    assert.equal((await api('PATCH', '/api/transcripts/t-1', { upload_outcome: 'cancelled', failure: { kind: 'other', message: 'x' } })).statusCode, 200);
    assert.equal((await api('PATCH', '/api/transcripts/t-1', { upload_outcome: 'exploded' })).statusCode, 400);
    await api('PATCH', '/api/transcripts/t-1', { original_file_url: 'http://127.0.0.1:4780/uploads/x.mp3' });
    const { transcript } = (await api('GET', '/api/transcripts/t-1')).json();
    assert.deepEqual(
      [transcript.status, transcript.error_code, transcript.original_file_url, transcript.transcript_text],
      ['pending_upload', 'cancelled', 'http://127.0.0.1:4780/uploads/x.mp3', ''],
    );
    assert.equal((await api('GET', '/api/transcripts/t-1', undefined, wren)).statusCode, 404);
    assert.equal((await api('GET', '/api/transcripts/t-1', undefined, {})).statusCode, 401);
  });

  test('refuse a body without a usable id', async () => {
    for (const payload of [{}, { id: '' }, { id: 'a/b' }, { id: 7 }, { id: 't', duration: -1 }]) {
      assert.equal((await api('POST', '/api/transcripts', payload)).statusCode, 400, JSON.stringify(payload));
    }
  });
});

describe('storage', () => {
  test('takes a presigned upload at a URL-safe key and serves it at the public address', async () => {
    const presign = (await api('POST', '/api/storage/presign', { filename: 'Weekly call é.mp3', contentType: 'audio/mpeg' })).json();
    assert.match(presign.key, /^uploads\/[0-9a-f-]{36}\.mp3$/);
    assert.equal(presign.publicUrl, `http://127.0.0.1:4780/${presign.key}`);
    assert.equal(new URL(presign.publicUrl).pathname.slice(1), presign.key);
    const bytes = Buffer.from('ID3 not really audio');
    assert.equal((await put(presign.uploadUrl, bytes, { 'content-type': 'audio/mpeg' })).statusCode, 200);
    const read = await service.inject({ url: pathOf(presign.publicUrl) });
    assert.equal(read.rawPayload.toString(), bytes.toString());
  });

  test('refuses a token, a signature that does not match and an expired address', async () => {
    await control({ storage: { addressLifetimeMs: 1000 } });
    const { uploadUrl } = (await api('POST', '/api/storage/presign', { filename: 'a.mp3', contentType: 'audio/mpeg' })).json();
    const bytes = Buffer.from('abc');
    assert.equal((await put(uploadUrl, bytes, kite)).statusCode, 400);
    // Flip the signature's first digit, whatever it is, so the address really is another one.
    const forged = uploadUrl.replace(/signature=(.)/, (_match: string, first: string) => `signature=${first === '0' ? '1' : '0'}`);
    assert.equal((await put(forged, bytes)).statusCode, 403);
    clock += 1000;
    const expired = await put(uploadUrl, bytes);
    assert.equal(expired.statusCode, 403);
    assert.equal(expired.json().error, 'Request has expired');
  });

  test('runs a multipart upload: parts kept per upload, status with sizes, complete joins 1..N', async () => {
    await control({ storage: { partSizeBytes: 5 * MIB } });
    const source = Buffer.alloc(12 * MIB, 7);
    source.write('start', 0);
    source.write('end', source.length - 3);
    const created = (await multipart({ action: 'create', filename: 'long.mp3', contentType: 'audio/mpeg', contentLength: source.length })).json();
    assert.equal(created.partSizeBytes, 5 * MIB);
    const { key, uploadId } = created;
    const signed = (await multipart({ action: 'sign', key, uploadId, partNumbers: [1, 2, 3] })).json().urls as Array<{ partNumber: number; url: string }>;
    assert.deepEqual(signed.map((entry) => entry.partNumber), [1, 2, 3]);

    const slice = (n: number) => source.subarray((n - 1) * 5 * MIB, Math.min(n * 5 * MIB, source.length));
    assert.equal((await put(signed[2]!.url, slice(3))).statusCode, 200);
    assert.equal((await put(signed[0]!.url, slice(1))).statusCode, 200);
    assert.deepEqual((await multipart({ action: 'status', key, uploadId })).json().parts, [
      { partNumber: 1, size: 5 * MIB },
      { partNumber: 3, size: 2 * MIB },
    ]);
    const missing = await multipart({ action: 'complete', key, uploadId, expectedParts: 3 });
    assert.equal(missing.statusCode, 400);
    assert.equal(missing.json().error, 'Part 2 is missing');

    assert.equal((await put(signed[1]!.url, slice(2))).statusCode, 200);
    assert.equal((await multipart({ action: 'complete', key, uploadId, expectedParts: 2 })).statusCode, 400);
    const completed = (await multipart({ action: 'complete', key, uploadId, expectedParts: 3 })).json();
    assert.deepEqual(completed, { key, publicUrl: `http://127.0.0.1:4780/${key}` });
    assert.equal(sha256((await service.inject({ url: `/${key}` })).rawPayload), sha256(source));
    const listed = (await service.inject({ url: '/__control/storage' })).json();
    assert.deepEqual(listed.objects, [{ key, size: source.length, sha256: sha256(source) }]);
    assert.equal((await multipart({ action: 'status', key, uploadId })).statusCode, 404);
  });

  test('answers 404 for an unknown or foreign upload and 410 once aborted; expired part addresses get 403', async () => {
    const { key, uploadId } = (await multipart({ action: 'create', filename: 'a.mp3', contentType: 'audio/mpeg', contentLength: 100 })).json();
    assert.equal((await multipart({ action: 'status', key, uploadId: '00000000-0000-4000-8000-000000000000' })).statusCode, 404);
    assert.equal((await multipart({ action: 'status', key, uploadId }, wren)).statusCode, 404);
    assert.equal((await multipart({ action: 'sign', key, uploadId, partNumbers: [2] })).statusCode, 400);

    await control({ storage: { addressLifetimeMs: 0 } });
    const [{ url }] = (await multipart({ action: 'sign', key, uploadId, partNumbers: [1] })).json().urls;
    assert.equal((await put(url, Buffer.alloc(100))).statusCode, 403);

    assert.equal((await multipart({ action: 'abort', key, uploadId })).statusCode, 200);
    for (const action of ['status', 'sign']) {
      assert.equal((await multipart({ action, key, uploadId, partNumbers: [1] })).statusCode, 410, action);
    }
    assert.equal((await multipart({ action: 'explode', key, uploadId })).statusCode, 400);
    assert.equal((await multipart({ action: 'create', filename: 'a.mp3', contentType: 'audio/mpeg', contentLength: 0 })).statusCode, 400);
  });

  test('keeps no part of a body whose connection dropped part-way', async () => {
    const origin = await service.listen({ host: '127.0.0.1', port: 0 });
    service.quellary.origin = origin;
    const { key, uploadId } = (await multipart({ action: 'create', filename: 'a.mp3', contentType: 'audio/mpeg', contentLength: 4 * MIB })).json();
    const [{ url }] = (await multipart({ action: 'sign', key, uploadId, partNumbers: [1] })).json().urls;
    await service.inject({ method: 'POST', url: '/__control/faults', payload: { route: pathOf(url), action: { kind: 'drop', afterBytes: MIB } } });
    await assert.rejects(fetch(url, { method: 'PUT', body: new Uint8Array(4 * MIB) }));
    assert.deepEqual((await multipart({ action: 'status', key, uploadId })).json().parts, []);
    assert.equal((await fetch(url, { method: 'PUT', body: new Uint8Array(4 * MIB) })).status, 200);
    assert.deepEqual((await multipart({ action: 'status', key, uploadId })).json().parts, [{ partNumber: 1, size: 4 * MIB }]);
  });
});

describe('transcription jobs', () => {
  async function storedUpload(bytes: Buffer): Promise<string> {
    await api('POST', '/api/transcripts', RECORD);
    const { uploadUrl, key } = (await api('POST', '/api/storage/presign', { filename: 'talk.mp3', contentType: 'audio/mpeg' })).json();
    await put(uploadUrl, bytes);
    return key;
  }
  const start = (key: string, hours = 0.5) =>
    api('POST', '/api/transcribe-job', { transcript_id: 't-1', r2_key: key, language: null, output_format: 'plain', enable_diarization: false, duration_hours: hours });
  const statusOf = async (jobId: string) => (await api('GET', `/api/job-status/${jobId}`)).json();

  test('move from queued through processing to completed on the clock, writing the text and taking the minutes', async () => {
    await control({ jobs: { queuedMs: 1000, processingMs: 5000 } });
    const key = await storedUpload(Buffer.from('audio'));
    const { job_id: jobId } = (await start(key)).json();
    assert.equal((await statusOf(jobId)).status, 'queued');
    clock += 1000;
    assert.equal((await statusOf(jobId)).status, 'processing');
    clock += 5000;
    assert.deepEqual(await statusOf(jobId), { status: 'completed', transcript_id: 't-1' });
    const { transcript } = (await api('GET', '/api/transcripts/t-1')).json();
    assert.deepEqual([transcript.status, transcript.transcript_text], ['completed', 'Local transcript of talk.mp3.']);
    assert.equal((await api('GET', '/api/user/balance')).json().transcription_minutes_remaining, 1800 - 30);
    await statusOf(jobId);
    assert.equal((await api('GET', '/api/user/balance')).json().transcription_minutes_remaining, 1800 - 30);
  });

  test('fail with the scripted error, or with NO_AUDIO_CAPTURED for empty audio', async () => {
    await control({ jobs: { queuedMs: 0, processingMs: 0, failWith: 'Transcription engine unavailable' } });
    const key = await storedUpload(Buffer.from('audio'));
    const { job_id: jobId } = (await start(key)).json();
    assert.deepEqual(await statusOf(jobId), { status: 'failed', transcript_id: 't-1', error: 'Transcription engine unavailable' });
    assert.equal((await api('GET', '/api/transcripts/t-1')).json().transcript.error_message, 'Transcription engine unavailable');

    await control({ jobs: { failWith: null } });
    const empty = await storedUpload(Buffer.alloc(0));
    assert.match((await statusOf((await start(empty)).json().job_id)).error, /NO_AUDIO_CAPTURED/);
  });

  test('fail a recording of silence with NO_AUDIO_CAPTURED, and complete one with sound', async () => {
    await control({ jobs: { queuedMs: 0, processingMs: 0 } });
    // Two seconds of the host's MP3 form: digital silence, and a quiet tone.
    const recording = (source: string) => {
      const file = path.join(storageDir, `${source.split('=')[0]}.mp3`);
      execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', source, '-t', '2', '-ac', '1', '-ar', '16000', '-b:a', '64k', '-y', file]);
      return readFileSync(file);
    };
    const ended = async (jobId: string) => {
      for (;;) {
        const reply = await statusOf(jobId);
        if (reply.status !== 'processing' && reply.status !== 'queued') return reply;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    };
    const silent = await storedUpload(recording('anullsrc=r=16000:cl=mono'));
    assert.deepEqual(await ended((await start(silent)).json().job_id), {
      status: 'failed',
      transcript_id: 't-1',
      error: 'NO_AUDIO_CAPTURED: the recording holds no audio',
    });
    const tone = await storedUpload(recording('sine=frequency=440:sample_rate=16000'));
    assert.equal((await ended((await start(tone)).json().job_id)).status, 'completed');
  });

  test('refuse a job the balance cannot pay with 403 and both minute counts', async () => {
    await control({ balances: { kite: { transcription_minutes_remaining: 20 } } });
    const key = await storedUpload(Buffer.from('audio'));
    const refused = await start(key, 0.5);
    assert.equal(refused.statusCode, 403);
    assert.deepEqual(refused.json(), { error: 'Insufficient transcription time', remaining_minutes: 20, required_minutes: 30 });
    assert.equal((await start('uploads/missing.mp3', 0.1)).statusCode, 400);
    assert.equal((await api('GET', '/api/job-status/nope')).statusCode, 404);
  });
});
