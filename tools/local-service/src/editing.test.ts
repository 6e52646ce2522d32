import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';

import { renameSpeakerLines } from './routes/editing.ts';
import { buildService } from './server.ts';

let service: FastifyInstance;
beforeEach(() => {
  service = buildService({ now: () => new Date('2026-12-15T12:00:00.000Z') });
});
afterEach(() => service.close());

const kite = { authorization: 'Bearer local-token-kite' };
const wren = { authorization: 'Bearer local-token-wren' };

async function create(id: string): Promise<void> {
  const answer = await service.inject({ method: 'POST', url: '/api/transcripts', headers: kite, payload: { id, filename: 'Call.mp3' } });
  assert.equal(answer.statusCode, 201, answer.body);
}

const put = (id: string, headers: Record<string, string>, payload: unknown) =>
  service.inject({ method: 'PUT', url: `/api/transcripts/${id}`, headers, payload: payload as Record<string, unknown> });
const stored = async (id: string) => (await service.inject({ url: `/api/transcripts/${id}`, headers: kite })).json().transcript.transcript_text;

describe('editing a transcript', () => {
  test('a save replaces the text; only the owner may save, and only a text', async () => {
    await create('t-1');
    assert.equal((await put('t-1', kite, { transcript_text: 'new text' })).statusCode, 200);
    assert.equal(await stored('t-1'), 'new text');
    assert.equal((await put('t-1', wren, { transcript_text: 'theirs' })).statusCode, 404);
    assert.equal((await put('t-1', kite, { transcript_text: 5 })).statusCode, 400);
    assert.equal((await put('t-1', {}, { transcript_text: 'x' })).statusCode, 401);
    assert.equal((await put('missing', kite, { transcript_text: 'x' })).statusCode, 404);
    assert.equal(await stored('t-1'), 'new text');
  });

  test('a speaker rename renames the speaker lines of the stored text', async () => {
    await create('t-2');
    await put('t-2', kite, { transcript_text: 'Speaker 1:\n[00:00:01.000]  Hi\n\nAlice:\nSpeaker 1: not a line of its own\n\nSpeaker 1: \nBye' });
    const patch = (payload: Record<string, unknown>) =>
      service.inject({ method: 'PATCH', url: '/api/transcripts/t-2/rename-speaker', headers: kite, payload });
    assert.equal((await patch({ oldName: 'Speaker 1', newName: 'Bob' })).statusCode, 200);
    assert.equal(await stored('t-2'), 'Bob:\n[00:00:01.000]  Hi\n\nAlice:\nSpeaker 1: not a line of its own\n\nBob: \nBye');
    for (const payload of [{ oldName: 'Bob' }, { oldName: '', newName: 'x' }, { oldName: 'Bob', newName: 'a\nb' }]) {
      assert.equal((await patch(payload)).statusCode, 400, JSON.stringify(payload));
    }
  });

  test('renameSpeakerLines leaves other speakers and text lines alone', () => {
    assert.equal(renameSpeakerLines('Ann:\nAnn: hi\n\nAnn:', 'Ann', 'Eve'), 'Eve:\nAnn: hi\n\nEve:');
    assert.equal(renameSpeakerLines('Annie:\nx', 'Ann', 'Eve'), 'Annie:\nx');
  });
});
