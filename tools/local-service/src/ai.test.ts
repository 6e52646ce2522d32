// The service's AI, translations and sharing: what the library's AI panel, translate controls and share dialog
// rely on.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';

import { markTranslation } from './routes/translations.ts';
import { buildService } from './server.ts';

const kite = { authorization: 'Bearer local-token-kite' };
const wren = { authorization: 'Bearer local-token-wren' };

let service: FastifyInstance;
let clock: number;

beforeEach(() => {
  clock = Date.parse('2026-12-15T12:00:00.000Z');
  service = buildService({ now: () => new Date(clock) });
});
afterEach(() => service.close());

const api = (method: 'GET' | 'POST' | 'PATCH', url: string, payload?: object, headers: Record<string, string> = kite) =>
  service.inject(payload === undefined ? { method, url, headers } : { method, url, headers, payload });
const control = (payload: object) => service.inject({ method: 'PATCH', url: '/__control', payload });
const later = (ms = 60_000) => (clock += ms);

/** A transcript of the kite account with text, made the way the page makes one: record, upload, job. */
async function transcribed(id: string, filename = 'team meeting.mp3', language = 'en') {
  await api('POST', '/api/transcripts', { id, filename, duration: 0.25, language, output_format: 'plain' });
  const { uploadUrl, key } = (await api('POST', '/api/storage/presign', { filename, contentType: 'audio/mpeg' })).json();
  const url = new URL(uploadUrl);
  await service.inject({ method: 'PUT', url: url.pathname + url.search, payload: Buffer.from('ID3 audio') });
  const { job_id: job } = (
    await api('POST', '/api/transcribe-job', { transcript_id: id, r2_key: key, language, duration_hours: 0.25 })
  ).json();
  later();
  // The job waits, on the real clock, for the converter to tell whether the upload holds sound.
  let status = (await api('GET', `/api/job-status/${job}`)).json().status;
  for (let tries = 0; status === 'processing' && tries < 500; tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    status = (await api('GET', `/api/job-status/${job}`)).json().status;
  }
  assert.equal(status, 'completed');
}

/** Polls an AI job as the page does, on the service's clock, until it ends. */
async function finished(jobId: string) {
  const seen: string[] = [];
  for (;;) {
    const reply = (await api('GET', `/api/ai-job-status/${jobId}`)).json();
    seen.push(reply.status);
    if (reply.status === 'completed' || reply.status === 'failed') return { reply, seen };
    later(400);
  }
}

const credits = async () => (await api('GET', '/api/user/balance')).json().ai_credits_remaining as number;

describe('summaries and questions', () => {
  test('a summary job moves through its states, stores a generation with markdown and key moments, and costs a credit', async () => {
    await transcribed('t-1');
    const before = await credits();
    const started = await api('POST', '/api/summarize-job', { transcript_id: 't-1', language: 'es' });
    assert.equal(started.statusCode, 200);
    const { reply, seen } = await finished(started.json().job_id);
    assert.deepEqual([...new Set(seen)], ['queued', 'running', 'completed']);
    const { generation_id: id, usage } = reply.result;
    assert.match(usage.summary, /\\\( E = mc\^2 \\\)/);
    assert.match(usage.summary, /<img src="x" onerror/);
    assert.ok(usage.timestamps.length > 0);
    assert.equal(await credits(), before - 1);

    const listed = (await api('GET', '/api/transcripts/t-1/ai-generations')).json().ai_generations;
    assert.deepEqual(
      listed.map((g: { id: string; language: string; conversations: unknown[] }) => [g.id, g.language, g.conversations]),
      [[id, 'es', []]],
    );

    const asked = await api('POST', '/api/ai/chat', { transcript_id: 't-1', generation_id: id, question: '  Why?  ', language: 'es' });
    assert.equal(asked.statusCode, 200);
    assert.match(asked.json().answer, /Why\?/);
    assert.match(asked.json().answer, /\\\( a\^2 \+ b\^2 = c\^2 \\\)/);
    const [generation] = (await api('GET', '/api/transcripts/t-1/ai-generations')).json().ai_generations;
    assert.equal(generation.conversations[0].question, 'Why?');
    assert.equal(await credits(), before - 2);
  });

  test('answers its texts from the control switches, and fails jobs when told', async () => {
    await transcribed('t-1');
    await control({ ai: { summary: 'Just \\(x\\)', answer: 'See [x](http://127.0.0.1:1/y)' }, aiJobs: { queuedMs: 0, runningMs: 0 } });
    const { reply } = await finished((await api('POST', '/api/summarize-job', { transcript_id: 't-1', language: 'en' })).json().job_id);
    assert.equal(reply.result.usage.summary, 'Just \\(x\\)');
    const chat = await api('POST', '/api/ai/chat', { transcript_id: 't-1', generation_id: reply.result.generation_id, question: 'q', language: 'en' });
    assert.equal(chat.json().answer, 'See [x](http://127.0.0.1:1/y)');

    await control({ aiJobs: { failWith: 'Model overloaded' } });
    const failed = await finished((await api('POST', '/api/summarize-job', { transcript_id: 't-1', language: 'en' })).json().job_id);
    assert.deepEqual(failed.reply, { status: 'failed', error: 'Model overloaded' });
  });

  test('refuse what the page must handle: too short, no credits, unknown records and another account', async () => {
    await transcribed('short', 'a.mp3');
    await transcribed('t-1');
    const refusal = async (url: string, payload: object, headers = kite) => {
      const answer = await api('POST', url, payload, headers);
      return [answer.statusCode, answer.json()];
    };
    assert.deepEqual(await refusal('/api/summarize-job', { transcript_id: 'short', language: 'en' }), [
      422,
      { too_short: true, error: 'The transcript is too short to summarize' },
    ]);
    assert.equal((await refusal('/api/summarize-job', { transcript_id: 't-1' }, wren))[0], 404);
    assert.equal((await refusal('/api/ai/chat', { transcript_id: 't-1', generation_id: 'nope', question: 'q' }))[0], 404);
    assert.equal((await api('GET', '/api/ai-job-status/nope')).statusCode, 404);

    await control({ balances: { kite: { ai_credits_remaining: 0 } } });
    const [status, body] = await refusal('/api/summarize-job', { transcript_id: 't-1', language: 'en' });
    assert.equal(status, 402);
    assert.match((body as { error: string }).error, /^Insufficient AI credits/);
  });
});

describe('translations', () => {
  test('mark every line of words and keep timestamps and speaker lines', () => {
    assert.equal(
      markTranslation('Anna:\n[00:00:01.000] Hello there\n[00:00:02.000]\n\nPlain line', 'de'),
      'Anna:\n[00:00:01.000] [de] Hello there\n[00:00:02.000]\n\n[de] Plain line',
    );
  });

  test('a translate job makes a linked record with a marked text, listed as a version of its family', async () => {
    await transcribed('t-1');
    const started = (await api('POST', '/api/translate-job', { transcript_id: 't-1', target_language: 'de', source_language: 'en' })).json();
    const { reply } = await finished(started.job_id);
    const translationId = reply.result.transcript_id;
    assert.equal(reply.result.translated_text, '[de] Local transcript of team meeting.mp3.');

    const { transcript } = (await api('GET', `/api/transcripts/${translationId}`)).json();
    assert.deepEqual(
      [transcript.is_translation, transcript.original_transcript_id, transcript.parent_id, transcript.language, transcript.filename],
      [true, 't-1', 't-1', 'de', 'team meeting.mp3'],
    );

    // A translation of the translation joins the same family.
    const again = (await api('POST', '/api/translate-job', { transcript_id: translationId, target_language: 'fr' })).json();
    const french = (await finished(again.job_id)).reply.result.transcript_id;
    for (const id of ['t-1', translationId, french]) {
      const { versions } = (await api('GET', `/api/transcripts/${id}/translations`)).json();
      assert.deepEqual(
        versions.map((v: { id: string; language: string }) => [v.id, v.language]),
        [['t-1', 'en'], [translationId, 'de'], [french, 'fr']],
      );
    }
  });

  test('asks about the same language and an existing translation, and replaces it when forced', async () => {
    await transcribed('t-1');
    const translate = (payload: object) => api('POST', '/api/translate-job', { transcript_id: 't-1', ...payload });
    assert.deepEqual((await translate({ target_language: 'en' })).json(), { needs_confirmation: true });
    const same = (await translate({ target_language: 'en', same_language_confirmed: true })).json();
    assert.ok(same.job_id);

    const first = (await finished((await translate({ target_language: 'de' })).json().job_id)).reply.result.transcript_id;
    assert.deepEqual((await translate({ target_language: 'de' })).json(), { already_exists: true, transcript_id: first });
    const forced = (await finished((await translate({ target_language: 'de', force: true })).json().job_id)).reply;
    assert.equal(forced.result.transcript_id, first);

    assert.equal((await translate({ target_language: '' })).statusCode, 400);
    await control({ balances: { kite: { ai_credits_remaining: 0 } } });
    assert.equal((await translate({ target_language: 'ja' })).statusCode, 402);
  });
});

describe('sharing', () => {
  test('looks a link up, creates it once, and patches its title option, which the public page follows', async () => {
    await transcribed('t-1');
    assert.deepEqual((await api('GET', '/api/share?transcript_id=t-1')).json(), { exists: false });
    const created = (await api('POST', '/api/share', { transcript_id: 't-1', show_filename: true })).json();
    assert.match(created.share_url, /^http:\/\/127\.0\.0\.1:4780\/s\/[\w-]+$/);
    assert.equal((await api('POST', '/api/share', { transcript_id: 't-1', show_filename: true })).json().share_url, created.share_url);
    assert.deepEqual((await api('GET', '/api/share?transcript_id=t-1')).json(), { exists: true, share_url: created.share_url, show_filename: true });

    const shared = () => service.inject({ url: new URL(created.share_url).pathname });
    assert.match((await shared()).body, /<h1>team meeting\.mp3<\/h1>/);
    assert.equal((await api('PATCH', '/api/share', { transcript_id: 't-1', show_filename: false })).statusCode, 200);
    assert.equal((await api('GET', '/api/share?transcript_id=t-1')).json().show_filename, false);
    assert.match((await shared()).body, /<h1>Transcript<\/h1>/);

    assert.equal((await api('GET', '/api/share?transcript_id=t-1', undefined, wren)).statusCode, 404);
    assert.equal((await api('PATCH', '/api/share', { transcript_id: 'nope', show_filename: true })).statusCode, 404);
    assert.equal((await api('POST', '/api/share', { transcript_id: 't-1' })).statusCode, 400);
  });

  test('the Notion flow: not connected, the connect page, the pushing page, then an existing page', async () => {
    await transcribed('t-1');
    assert.deepEqual((await api('GET', '/api/notion/pages?transcriptId=t-1')).json(), { connected: false });
    assert.equal((await service.inject({ url: '/notion-pushing?transcriptId=t-1' })).statusCode, 409);
    // The browser carries no token: the connect page connects the account that asked.
    assert.equal((await service.inject({ url: '/api/notion/authorize?desktop=1' })).statusCode, 200);
    assert.deepEqual((await api('GET', '/api/notion/pages?transcriptId=t-1')).json(), { connected: true });
    assert.equal((await service.inject({ url: '/notion-pushing?transcriptId=t-1' })).statusCode, 200);
    const pages = (await api('GET', '/api/notion/pages?transcriptId=t-1')).json();
    assert.equal(pages.connected, true);
    assert.match(pages.existingPageUrl, /^http:\/\/127\.0\.0\.1:4780\/notion\/pages\//);

    assert.equal((await service.inject({ url: '/api/notion/authorize?desktop=1' })).statusCode, 400);
    await control({ notion: { connected: [] } });
    assert.deepEqual((await api('GET', '/api/notion/pages?transcriptId=t-1')).json(), { connected: false });
  });
});
