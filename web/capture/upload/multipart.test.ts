import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  abortMultipartUpload,
  callMultipartAction,
  loadMultipartRecord,
  type MultipartRequest,
  type MultipartUploadRecord,
  RESUME_RECORD_PREFIX,
  uploadMultipart,
  type UploadMultipartOptions,
} from './multipart';

const MIB = 1024 * 1024;
const RESUME_KEY = 'transcript-1';

/** What a PUT of part n answers on its attempt-th try (from 0) at the address of the sign-th signature. */
type PutAnswer = number | 'network';
type ActionAnswer = { status: number; body?: unknown } | ((body: MultipartRequest) => { status: number; body?: unknown } | undefined);

interface FakeServiceOptions {
  partSize?: number;
  /** Parts the service already holds, by number, with their sizes. */
  held?: Record<number, number>;
  /** Replies in place of the service's own, per action (a function may fall through with undefined). */
  answers?: Partial<Record<MultipartRequest['action'], ActionAnswer>>;
  put?: (part: number, attempt: number, signature: number) => PutAnswer;
  /** How long a PUT of part n takes (ms); 10 ms + n by default, so parts finish out of order. */
  putTakes?: (part: number) => number;
  /** Part numbers that a sign reply leaves out. */
  unsigned?: number[];
}

/**
 * The service's multipart endpoint and its object storage, in memory: it keeps the parts that PUTs deliver,
 * lists them in "status", and records every request. A source sends "start-end" texts in place of bytes.
 */
function fakeService(options: FakeServiceOptions = {}) {
  const partSize = options.partSize ?? 5 * MIB;
  const held = new Map<number, number>(Object.entries(options.held ?? {}).map(([n, size]) => [Number(n), size]));
  const requests: MultipartRequest[] = [];
  const events: string[] = [];
  const puts: Array<{ part: number; size: number; signature: number; init: RequestInit }> = [];
  const attempts = new Map<number, number>();
  let signatures = 0;
  let uploads = 0;
  let inFlight = 0;
  let maxInFlight = 0;

  const reply = (status: number, body?: unknown) =>
    new Response(body === undefined ? '' : JSON.stringify(body), { status });

  const post = vi.fn(async (body: MultipartRequest) => {
    requests.push(body);
    events.push(body.action === 'sign' ? `sign ${body.partNumbers.join(',')}` : body.action);
    const scripted = options.answers?.[body.action];
    const answer = typeof scripted === 'function' ? scripted(body) : scripted;
    if (answer) return reply(answer.status, answer.body);
    switch (body.action) {
      case 'create':
        uploads += 1;
        held.clear();
        return reply(200, { key: `uploads/${uploads}.mp3`, uploadId: `upload-${uploads}`, partSizeBytes: partSize });
      case 'status':
        return reply(200, { parts: [...held].map(([partNumber, size]) => ({ partNumber, size })) });
      case 'sign': {
        signatures += 1;
        const urls = body.partNumbers
          .filter((n) => !options.unsigned?.includes(n))
          .map((partNumber) => ({ partNumber, url: `https://storage.test/parts/${partNumber}?signature=${signatures}` }));
        return reply(200, { urls });
      }
      case 'complete':
        return reply(200, { key: body.key, publicUrl: `https://storage.test/${body.key}` });
      case 'abort':
        return reply(200, {});
    }
  });

  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    const address = new URL(url);
    const part = Number(address.pathname.split('/').at(-1));
    const signature = Number(address.searchParams.get('signature'));
    const [start, end] = String(init.body).split('-').map(Number) as [number, number];
    const attempt = attempts.get(part) ?? 0;
    attempts.set(part, attempt + 1);
    puts.push({ part, size: end - start, signature, init });
    events.push(`put ${part}`);
    inFlight += 1;
    maxInFlight = Math.max(maxInFlight, inFlight);
    try {
      await new Promise((resolve) => setTimeout(resolve, options.putTakes?.(part) ?? 10 + part));
      if (init.signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
      const answer = options.put?.(part, attempt, signature) ?? 200;
      if (answer === 'network') throw new TypeError('Failed to fetch');
      if (answer < 300) held.set(part, end - start);
      events.push(`accepted ${part}`);
      return new Response(null, { status: answer });
    } finally {
      inFlight -= 1;
    }
  });
  vi.stubGlobal('fetch', fetchMock);

  return {
    post,
    requests,
    events,
    puts,
    held,
    actions: () => requests.map((request) => request.action),
    maxInFlight: () => maxInFlight,
  };
}

/** A source of `size` bytes whose slices are "start-end" texts. */
const sourceOf = (size: number) => ({ size, slice: (start: number, end: number) => `${start}-${end}` });

function optionsFor(service: ReturnType<typeof fakeService>, size: number, extra: Partial<UploadMultipartOptions> = {}) {
  return { source: sourceOf(size), filename: 'talk.mp3', contentType: 'audio/mpeg', resumeKey: RESUME_KEY, post: service.post, ...extra };
}

const stored = () => localStorage.getItem(RESUME_RECORD_PREFIX + RESUME_KEY);
const store = (record: unknown) => localStorage.setItem(RESUME_RECORD_PREFIX + RESUME_KEY, typeof record === 'string' ? record : JSON.stringify(record));
const RECORD = (size: number, fields: Partial<MultipartUploadRecord> = {}) => ({
  key: 'uploads/old.mp3',
  uploadId: 'upload-old',
  partSize: 5 * MIB,
  size,
  filename: 'talk.mp3',
  ...fields,
});

async function settle<T>(pending: Promise<T>): Promise<T | unknown> {
  const result = pending.then(
    (value) => value,
    (reason: unknown) => reason,
  );
  await vi.runAllTimersAsync();
  return result;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('uploadMultipart', () => {
  it.each([
    ['one byte above two parts', 10 * MIB, 26_214_401, [10_485_760, 10_485_760, 5_242_881]],
    ['exactly two parts', 10 * MIB, 20_971_520, [10_485_760, 10_485_760]],
    ['less than one part', 10 * MIB, 1000, [1000]],
  ])('cuts %s into its parts, creates, uploads and completes', async (_case, partSize, size, sizes) => {
    const service = fakeService({ partSize });
    const progress: number[] = [];
    const result = await settle(uploadMultipart(optionsFor(service, size, { onProgress: (done) => progress.push(done) })));
    expect(result).toEqual({ key: 'uploads/1.mp3', publicUrl: 'https://storage.test/uploads/1.mp3', resumed: false });
    expect(service.puts.map((put) => put.size).sort()).toEqual([...sizes].sort());
    expect(service.requests[0]).toEqual({ action: 'create', filename: 'talk.mp3', contentType: 'audio/mpeg', contentLength: size });
    expect(Object.keys(service.requests[0]!)).toEqual(['action', 'filename', 'contentType', 'contentLength']);
    expect(service.requests.at(-1)).toEqual({ action: 'complete', key: 'uploads/1.mp3', uploadId: 'upload-1', expectedParts: sizes.length });
    expect(service.actions()).toEqual(['create', 'status', 'sign', 'complete']);
    expect(progress.at(-1)).toBe(size);
    expect(stored()).toBeNull();
  });

  it('keeps the resume record from right after create until complete', async () => {
    const service = fakeService({
      answers: {
        status: () => {
          expect(JSON.parse(stored()!)).toEqual({ key: 'uploads/1.mp3', uploadId: 'upload-1', partSize: 5 * MIB, size: 12 * MIB, filename: 'talk.mp3' });
          return undefined;
        },
      },
    });
    await settle(uploadMultipart(optionsFor(service, 12 * MIB)));
    expect(service.actions()).toEqual(['create', 'status', 'sign', 'complete']);
  });

  it('PUTs each part to its address unchanged, with no headers of its own and the call signal', async () => {
    const service = fakeService();
    const signal = new AbortController().signal;
    await settle(uploadMultipart(optionsFor(service, 11 * MIB, { signal })));
    for (const { init } of service.puts) {
      expect(init.method).toBe('PUT');
      expect(init.headers).toBeUndefined();
      expect(init.signal).toBe(signal);
    }
    expect(vi.mocked(fetch).mock.calls.map(([url]) => url)).toEqual(
      expect.arrayContaining(['https://storage.test/parts/1?signature=1', 'https://storage.test/parts/3?signature=1']),
    );
  });

  it('carries a stored upload on, sending only the parts that are missing or short', async () => {
    const size = 20 * MIB + 7;
    store(RECORD(size));
    const service = fakeService({ held: { 1: 5 * MIB, 2: 5 * MIB - 1, 3: 5 * MIB } });
    const result = await settle(uploadMultipart(optionsFor(service, size)));
    expect(result).toMatchObject({ resumed: true });
    expect(service.requests[0]).toEqual({ action: 'status', key: 'uploads/old.mp3', uploadId: 'upload-old' });
    expect(service.puts.map((put) => put.part).sort()).toEqual([2, 4, 5]);
    expect(service.requests.at(-1)).toMatchObject({ action: 'complete', expectedParts: 5 });
  });

  it('goes straight from status to complete when every part is held', async () => {
    store(RECORD(10 * MIB));
    const service = fakeService({ held: { 1: 5 * MIB, 2: 5 * MIB } });
    await expect(settle(uploadMultipart(optionsFor(service, 10 * MIB)))).resolves.toMatchObject({ resumed: true });
    expect(service.actions()).toEqual(['status', 'complete']);
    expect(service.puts).toEqual([]);
  });

  it.each([
    ['of another size', RECORD(10 * MIB + 1)],
    ['without a part size', { ...RECORD(10 * MIB), partSize: undefined }],
    ['with a part size of 0', RECORD(10 * MIB, { partSize: 0 })],
    ['with a fractional part size', RECORD(10 * MIB, { partSize: 1.5 })],
    ['with an empty upload id', RECORD(10 * MIB, { uploadId: '' })],
  ])('aborts a stored upload %s and creates a new one in its place', async (_case, record) => {
    store(record);
    const service = fakeService();
    await expect(settle(uploadMultipart(optionsFor(service, 10 * MIB)))).resolves.toMatchObject({ resumed: false });
    const abort = service.requests[0];
    if (record.uploadId) expect(abort).toEqual({ action: 'abort', key: 'uploads/old.mp3', uploadId: 'upload-old' });
    expect(service.actions().filter((action) => action !== 'abort').slice(0, 2)).toEqual(['create', 'status']);
  });

  it('forgets a stored text that is no JSON, without an abort', async () => {
    store('{not json');
    const service = fakeService();
    await settle(uploadMultipart(optionsFor(service, 6 * MIB)));
    expect(service.actions()).toEqual(['create', 'status', 'sign', 'complete']);
  });

  it.each([410, 404])('starts a new upload without an abort when status answers %i', async (status) => {
    store(RECORD(10 * MIB));
    let refusals = 1;
    const service = fakeService({ held: { 1: 5 * MIB }, answers: { status: () => (refusals-- > 0 ? { status } : undefined) } });
    await expect(settle(uploadMultipart(optionsFor(service, 10 * MIB)))).resolves.toMatchObject({ resumed: false, key: 'uploads/1.mp3' });
    expect(service.actions()).toEqual(['status', 'create', 'status', 'sign', 'complete']);
    expect(service.puts.map((put) => put.part).sort()).toEqual([1, 2]);
  });

  it('restarts at most twice in one call, then throws the status error and keeps no record', async () => {
    const service = fakeService({ answers: { status: { status: 410, body: { error: 'Upload expired' } } } });
    const error = await settle(uploadMultipart(optionsFor(service, 10 * MIB)));
    expect(error).toMatchObject({ message: 'Upload expired', status: 410, refusedBy: 'server' });
    expect(service.actions()).toEqual(['create', 'status', 'create', 'status', 'create', 'status']);
    expect(stored()).toBeNull();
  });

  it('signs 14 missing parts in batches of 6, 6 and 2, one batch after another, at most 3 in flight', async () => {
    const service = fakeService({ putTakes: (part) => 10 + ((part * 7) % 5) });
    await settle(uploadMultipart(optionsFor(service, 14 * 5 * MIB)));
    const signs = service.requests.filter((request) => request.action === 'sign');
    expect(signs.map((request) => request.partNumbers)).toEqual([[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12], [13, 14]]);
    expect(service.maxInFlight()).toBe(3);
    // Every part of a batch is accepted before the next batch is signed.
    const at = (event: string) => service.events.indexOf(event);
    expect(Math.max(...[1, 2, 3, 4, 5, 6].map((n) => at(`accepted ${n}`)))).toBeLessThan(at('sign 7,8,9,10,11,12'));
    expect(Math.max(...[7, 8, 9, 10, 11, 12].map((n) => at(`accepted ${n}`)))).toBeLessThan(at('sign 13,14'));
  });

  it('signs an address again alone before its PUT once it is 45 minutes old', async () => {
    const service = fakeService({ putTakes: (part) => (part <= 3 ? 46 * 60_000 : 10) });
    await settle(uploadMultipart(optionsFor(service, 5 * 5 * MIB)));
    expect(service.events.filter((event) => event.startsWith('sign'))).toEqual(['sign 1,2,3,4,5', 'sign 4', 'sign 5']);
    expect(service.puts.filter((put) => put.part >= 4).map((put) => put.signature)).toEqual([2, 3]);
  });

  it.each([403, 401])('signs a part refused with %i again once and sends it to the new address', async (status) => {
    const service = fakeService({ put: (part, _attempt, signature) => (part === 2 && signature === 1 ? status : 200) });
    await expect(settle(uploadMultipart(optionsFor(service, 15 * MIB)))).resolves.toMatchObject({ key: 'uploads/1.mp3' });
    expect(service.events.filter((event) => event.startsWith('sign'))).toEqual(['sign 1,2,3', 'sign 2']);
    expect(service.puts.map((put) => `${put.part}@${put.signature}`).sort()).toEqual(['1@1', '2@1', '2@2', '3@1']);
  });

  it('repeats failures at the re-signed address, and ends on a second refusal there', async () => {
    const flaky = fakeService({ put: (part, attempt) => (part !== 1 ? 200 : attempt === 0 ? 403 : attempt === 1 ? 503 : 200) });
    await expect(settle(uploadMultipart(optionsFor(flaky, 5 * MIB)))).resolves.toMatchObject({ key: 'uploads/1.mp3' });
    expect(flaky.puts.map((put) => put.signature)).toEqual([1, 2, 2]);

    localStorage.clear();
    const refusing = fakeService({ put: () => 403 });
    const error = await settle(uploadMultipart(optionsFor(refusing, 5 * MIB)));
    expect(error).toMatchObject({ message: 'Part 1 rejected with 403', status: 403, refusedBy: 'storage' });
    expect(refusing.puts).toHaveLength(2);
  });

  it('fails at once on a part refused with 400, keeping the record for a later call that sends only the rest', async () => {
    const service = fakeService({ put: (part, attempt) => (part === 2 && attempt === 0 ? 400 : 200) });
    const error = await settle(uploadMultipart(optionsFor(service, 15 * MIB)));
    expect(error).toMatchObject({ message: 'Part 2 rejected with 400', status: 400, refusedBy: 'storage' });
    expect(service.puts.filter((put) => put.part === 2)).toHaveLength(1);
    expect(loadMultipartRecord(RESUME_KEY, 15 * MIB)).toMatchObject({ uploadId: 'upload-1' });

    service.puts.length = 0;
    await expect(settle(uploadMultipart(optionsFor(service, 15 * MIB)))).resolves.toMatchObject({ resumed: true });
    expect(service.puts.map((put) => put.part)).toEqual([2]);
  });

  it('repeats 429, 5xx and network failures of a part, and then gives up with the last', async () => {
    const service = fakeService({ put: (part) => (part === 1 ? 'network' : 503) });
    const error = await settle(uploadMultipart(optionsFor(service, 5 * MIB)));
    expect(error).toBeInstanceOf(TypeError);
    expect(service.puts).toHaveLength(4);
    expect(stored()).not.toBeNull();
    const lines = vi.mocked(console.warn).mock.calls.flat().join('\n');
    expect(lines).not.toContain('storage.test');
  });

  it('signs a part that the batch reply left out alone, and fails with no address when that gives none', async () => {
    const service = fakeService({ unsigned: [2] });
    const error = await settle(uploadMultipart(optionsFor(service, 10 * MIB)));
    expect(error).toMatchObject({ message: 'No upload URL for part 2' });
    expect(service.events.filter((event) => event === 'sign 2')).toHaveLength(4);
  });

  it('stops with "Upload cancelled" before the next batch once the signal is aborted, keeping the record', async () => {
    const controller = new AbortController();
    const service = fakeService();
    const cancelAfterFirstBatch = (done: number) => {
      if (done === 6 * 5 * MIB) controller.abort();
    };
    const error = await settle(uploadMultipart(optionsFor(service, 8 * 5 * MIB, { signal: controller.signal, onProgress: cancelAfterFirstBatch })));
    expect(error).toBeInstanceOf(DOMException);
    expect(error).toMatchObject({ name: 'AbortError', message: 'Upload cancelled' });
    expect(service.events.filter((event) => event.startsWith('sign'))).toEqual(['sign 1,2,3,4,5,6']);
    expect(stored()).not.toBeNull();
  });

  it.each([
    ['without a key', { uploadId: 'u', partSizeBytes: 5 * MIB }],
    ['with an empty upload id', { key: 'k', uploadId: '', partSizeBytes: 5 * MIB }],
    ['without a part size', { key: 'k', uploadId: 'u' }],
    ['with a part size of 0', { key: 'k', uploadId: 'u', partSizeBytes: 0 }],
    ['with a negative part size', { key: 'k', uploadId: 'u', partSizeBytes: -1 }],
    ['with a fractional part size', { key: 'k', uploadId: 'u', partSizeBytes: 1.5 }],
    ['with a part size as text', { key: 'k', uploadId: 'u', partSizeBytes: '5242880' }],
  ])('refuses a create reply %s and saves no record', async (_case, body) => {
    const service = fakeService({ answers: { create: { status: 200, body } } });
    const error = await settle(uploadMultipart(optionsFor(service, 10 * MIB)));
    expect(error).toMatchObject({ message: 'Multipart create failed: invalid reply', refusedBy: 'server' });
    expect((error as { status?: unknown }).status).toBeUndefined();
    expect(stored()).toBeNull();
    expect(service.actions()).toEqual(['create']);
  });

  it.each([
    ['create', { status: 403, body: { error: 'Storage limit reached' } }, 'Storage limit reached', null],
    ['create', { status: 500 }, 'Multipart create failed with 500', null],
    ['status', { status: 500, body: { error: '' } }, 'Multipart status failed with 500', 'kept'],
    ['sign', { status: 502, body: 'not an object' }, 'Multipart sign failed with 502', 'kept'],
    ['complete', { status: 409, body: { error: 'Part 2 is missing' } }, 'Part 2 is missing', 'kept'],
  ] as const)('ends when %s is refused, with its error and status, made once', async (action, answer, message, record) => {
    const service = fakeService({ answers: { [action]: answer } });
    const error = await settle(uploadMultipart(optionsFor(service, 6 * MIB)));
    expect(error).toMatchObject({ message, status: answer.status, refusedBy: 'server' });
    expect(service.actions().filter((name) => name === action)).toHaveLength(1);
    expect(stored() === null ? null : 'kept').toBe(record);
  });

  it('falls back to the record when the complete reply lacks its fields', async () => {
    const service = fakeService({ answers: { complete: { status: 200 } } });
    await expect(settle(uploadMultipart(optionsFor(service, 6 * MIB)))).resolves.toEqual({ key: 'uploads/1.mp3', publicUrl: '', resumed: false });
  });

  it('passes a failure of post itself on unchanged, and refuses an empty source without a request', async () => {
    const offline = new TypeError('Failed to fetch');
    const service = fakeService();
    service.post.mockRejectedValueOnce(offline);
    expect(await settle(uploadMultipart(optionsFor(service, 6 * MIB)))).toBe(offline);
    expect(stored()).toBeNull();

    service.post.mockClear();
    await expect(settle(uploadMultipart(optionsFor(service, 0)))).resolves.toMatchObject({ message: 'Nothing to upload' });
    expect(service.post).not.toHaveBeenCalled();
  });
});

describe('abortMultipartUpload', () => {
  it.each([
    ['nothing stored', null, []],
    ['a text that is no JSON', '{oops', []],
    ['a record without an upload id', JSON.stringify({ key: 'k' }), []],
    ['a record of any size', JSON.stringify({ key: 'k', uploadId: 'u' }), [{ action: 'abort', key: 'k', uploadId: 'u' }]],
  ])('with %s removes it and sends the abort it names', async (_case, text, sent) => {
    if (text !== null) store(text);
    const service = fakeService({ answers: { abort: { status: 500 } } });
    await expect(abortMultipartUpload(RESUME_KEY, service.post)).resolves.toBeUndefined();
    expect(service.requests).toEqual(sent);
    expect(stored()).toBeNull();
  });

  it('never fails, also when post throws', async () => {
    store({ key: 'k', uploadId: 'u' });
    const post = vi.fn(() => {
      throw new Error('no network');
    });
    await expect(abortMultipartUpload(RESUME_KEY, post)).resolves.toBeUndefined();
  });
});

describe('callMultipartAction', () => {
  it.each([
    ['', 200, {}],
    ['not json', 200, {}],
    ['{"parts":[]}', 200, { parts: [] }],
  ])('reads the body %j of an OK reply', async (text, status, expected) => {
    const post = vi.fn(async () => new Response(text, { status }));
    await expect(callMultipartAction(post, { action: 'status', key: 'k', uploadId: 'u' })).resolves.toEqual(expected);
  });
});
