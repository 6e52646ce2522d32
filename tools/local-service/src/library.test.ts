import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';
import { strFromU8, unzipSync } from 'fflate';

import { buildService } from './server.ts';

let service: FastifyInstance;
let now = new Date('2026-12-15T12:00:00.000Z');

beforeEach(() => {
  now = new Date('2026-12-15T12:00:00.000Z');
  service = buildService({ now: () => now });
});
afterEach(() => service.close());

const kite = { authorization: 'Bearer local-token-kite' };

async function seed(body: Record<string, unknown>): Promise<string[]> {
  const answer = await service.inject({ method: 'POST', url: '/__control/transcripts', payload: { plan: 'kite', ...body } });
  assert.equal(answer.statusCode, 200);
  return answer.json().ids;
}

async function list(query = ''): Promise<{ transcripts: Array<Record<string, unknown>>; next_cursor: string | null }> {
  const answer = await service.inject({ url: `/api/transcripts${query}`, headers: kite });
  assert.equal(answer.statusCode, 200, answer.body);
  return answer.json();
}

const pathOf = (address: string) => {
  const url = new URL(address);
  return url.pathname + url.search;
};

describe('the transcript list', () => {
  test('pages through every transcript once, newest first, and rows added meanwhile shift nothing', async () => {
    await seed({ count: 120 });
    const seen: string[] = [];
    let cursor: string | null = null;
    let pages = 0;
    do {
      const query: string = `?limit=50${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`;
      const page = await list(query);
      seen.push(...page.transcripts.map((t) => t['filename'] as string));
      cursor = page.next_cursor;
      pages += 1;
      // A recording made while the user scrolls lands on top, not in the pages still to come.
      if (pages === 1) await seed({ transcripts: [{ filename: 'New.mp3', created_at: now.toISOString(), transcript_text: 'x' }] });
    } while (cursor);
    assert.equal(pages, 3);
    assert.deepEqual(seen, Array.from({ length: 120 }, (_, i) => `Meeting ${i + 1}.mp3`));
  });

  test('refuses a cursor it did not give, a bad limit, and a missing token', async () => {
    for (const url of ['/api/transcripts?cursor=nonsense', '/api/transcripts?limit=0', '/api/transcripts?limit=x']) {
      assert.equal((await service.inject({ url, headers: kite })).statusCode, 400, url);
    }
    assert.equal((await service.inject({ url: '/api/transcripts' })).statusCode, 401);
  });

  test('numbers namesakes oldest first and keeps each account to itself', async () => {
    await seed({
      transcripts: [
        { filename: 'Call.mp3', created_at: '2026-12-15T10:00:00Z', transcript_text: 'b' },
        { filename: 'Call.mp3', created_at: '2026-12-15T09:00:00Z', transcript_text: 'a' },
      ],
    });
    await service.inject({ method: 'POST', url: '/__control/transcripts', payload: { plan: 'wren', count: 1 } });
    const page = await list();
    assert.deepEqual(page.transcripts.map((t) => [t['transcript_text'], t['name_index']]), [['b', 2], ['a', 1]]);
    assert.equal(page.next_cursor, null);
  });
});

describe('rename and delete', () => {
  test('rename answers JSON, and refuses an empty name or an unknown id', async () => {
    const [id] = await seed({ count: 1 });
    const renamed = await service.inject({ method: 'PATCH', url: `/api/transcripts?id=${id}`, headers: kite, payload: { filename: 'Team call.mp3' } });
    assert.equal(renamed.statusCode, 200);
    assert.equal(renamed.json().transcript.filename, 'Team call.mp3');
    assert.equal((await list()).transcripts[0]?.['filename'], 'Team call.mp3');
    const empty = await service.inject({ method: 'PATCH', url: `/api/transcripts?id=${id}`, headers: kite, payload: { filename: ' ' } });
    assert.equal(empty.statusCode, 400);
    const unknown = await service.inject({ method: 'PATCH', url: '/api/transcripts?id=nope', headers: kite, payload: { filename: 'x' } });
    assert.deepEqual([unknown.statusCode, unknown.json().error], [404, 'Transcript not found']);
  });

  test('deletes one with its translations, answers 404 once it is gone, and deletes all', async () => {
    const [a, b] = await seed({ count: 2 });
    await seed({ transcripts: [{ is_translation: true, parent_id: a, transcript_text: 'Hallo' }] });
    const remove = (query: string) => service.inject({ method: 'DELETE', url: `/api/transcripts?${query}`, headers: kite });
    assert.equal((await remove(`id=${a}&type=both`)).statusCode, 200);
    assert.equal((await remove(`id=${a}&type=both`)).statusCode, 404);
    assert.equal((await remove(`id=${b}`)).statusCode, 400);
    assert.deepEqual((await list()).transcripts.map((t) => t['id']), [b]);
    assert.deepEqual((await remove('type=all')).json(), { deleted: 1 });
    assert.deepEqual((await list()).transcripts, []);
  });
});

describe('the stored audio', () => {
  test('is served whole or by byte range through its address, until the address expires', async () => {
    await seed({ transcripts: [{ duration: 1 / 360, transcript_text: 'x' }] });
    const address = (await list()).transcripts[0]?.['audio_url'] as string;
    assert.match(address, /^http:\/\/127\.0\.0\.1:4780\/uploads\/[0-9a-f-]{36}\.mp3\?expires=\d+&signature=[0-9a-f]+$/);
    const whole = await service.inject({ url: pathOf(address) });
    assert.equal(whole.statusCode, 200);
    assert.equal(whole.headers['content-type'], 'audio/mpeg');
    assert.equal(whole.headers['accept-ranges'], 'bytes');
    assert.deepEqual([...whole.rawPayload.subarray(0, 4)], [0xff, 0xf3, 0x88, 0xc0]);

    const part = await service.inject({ url: pathOf(address), headers: { range: 'bytes=100-199' } });
    assert.equal(part.statusCode, 206);
    assert.equal(part.headers['content-range'], `bytes 100-199/${whole.rawPayload.length}`);
    assert.deepEqual(part.rawPayload, whole.rawPayload.subarray(100, 200));
    assert.equal((await service.inject({ url: pathOf(address), headers: { range: 'bytes=99999999-' } })).statusCode, 416);

    assert.equal((await service.inject({ url: pathOf(address), headers: kite })).statusCode, 400);
    const otherSignature = pathOf(address).replace(/signature=(.)/, (_, c: string) => `signature=${c === '0' ? '1' : '0'}`);
    assert.equal((await service.inject({ url: otherSignature })).statusCode, 403);
    now = new Date(now.getTime() + 3601_000);
    const expired = await service.inject({ url: pathOf(address) });
    assert.deepEqual([expired.statusCode, expired.json().error], [403, 'Request has expired']);
  });

  test('a record without audio has none to give', async () => {
    await seed({ transcripts: [{ audio: false, transcript_text: 'x' }] });
    assert.equal((await list()).transcripts[0]?.['audio_url'], null);
  });
});

describe('the bulk export', () => {
  const segments = [
    { start: 0, end: 1.5, text: 'Hello', speaker: 0 },
    { start: 1.5, end: 3.25, text: 'a < b --> c', speaker: 1 },
  ];

  beforeEach(async () => {
    await seed({
      transcripts: [
        { filename: 'Team call.mp3', transcript_text: 'Hello there. Grüße', raw_transcript_with_timestamps: segments },
        { filename: 'Team call.mp3', transcript_text: 'Second', created_at: '2026-12-01T00:00:00Z' },
        { filename: 'a/b:c.mp3', transcript_text: 'Third' },
        { filename: 'Failed.mp3', transcript_text: '[Transcription failed]' },
        { filename: 'Pending.mp3', status: 'transcribing' },
        { filename: 'Hallo.mp3', transcript_text: 'Hallo', is_translation: true },
      ],
    });
  });

  const exportAs = (format: string) => service.inject({ method: 'POST', url: '/api/user/export-transcripts', headers: kite, payload: { format } });

  test('counts what can be exported, and what of it carries timestamps', async () => {
    const summary = await service.inject({ url: '/api/user/export-transcripts', headers: kite });
    assert.deepEqual(summary.json(), { total: 3, withTimestamps: 1 });
  });

  test('builds a ZIP per format whose entries open', async () => {
    const entries = async (format: string) => {
      const answer = await exportAs(format);
      assert.equal(answer.statusCode, 200, answer.body);
      assert.equal(answer.headers['content-type'], 'application/zip');
      return unzipSync(answer.rawPayload);
    };
    const txt = await entries('txt');
    assert.deepEqual(Object.keys(txt).sort(), ['Team call (2).txt', 'Team call.txt', 'a_b_c.txt']);
    assert.equal(strFromU8(txt['Team call.txt']!), 'Hello there. Grüße');

    const srt = await entries('srt');
    assert.deepEqual(Object.keys(srt), ['Team call.srt']);
    assert.equal(strFromU8(srt['Team call.srt']!), '1\n00:00:00,000 --> 00:00:01,500\nSpeaker 1: Hello\n\n2\n00:00:01,500 --> 00:00:03,250\nSpeaker 2: a < b --> c\n');
    const vtt = strFromU8((await entries('vtt'))['Team call.vtt']!);
    assert.match(vtt, /^WEBVTT\n\n00:00:00\.000 --> 00:00:01\.500\nSpeaker 1: Hello\n/);
    assert.match(vtt, /Speaker 2: a &lt; b --&gt; c/);

    const pdf = (await entries('pdf'))['Team call.pdf']!;
    assert.equal(strFromU8(pdf.subarray(0, 5)), '%PDF-');
    const docx = unzipSync((await entries('docx'))['Team call.docx']!);
    assert.match(strFromU8(docx['word/document.xml']!), /Hello there\. Grüße/);
  });

  test('refuses an unknown format with an error text', async () => {
    const answer = await exportAs('mp3');
    assert.deepEqual([answer.statusCode, answer.json().error], [400, 'Unknown format: mp3']);
  });
});
