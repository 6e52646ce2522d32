import { beforeEach, describe, expect, it, vi } from 'vitest';

import { askQuestion, createSummary, loadGenerations, TOO_SHORT, type AiRequestServices } from './ai-requests';
import type { AiJobStatus } from './poll-ai-job';

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

function services(reply: Response | Error, job: AiJobStatus = { status: 'completed', result: {} }) {
  const request = vi.fn<AiRequestServices['request']>(async () => {
    if (reply instanceof Error) throw reply;
    return reply;
  });
  const poll = vi.fn(async () => job);
  return { request, pollAiJobStatus: poll };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('createSummary', () => {
  it('sends the transcript id and the language, waits for the job and builds the generation', async () => {
    const used = services(json(200, { job_id: 'job-1' }), {
      status: 'completed',
      result: { generation_id: 'g-1', usage: { summary: 'Sum', timestamps: [{ time: 3, description: 'x' }] } },
    });
    const made = await createSummary('t/1', 'de', used);
    expect(made).toMatchObject({ id: 'g-1', summary: 'Sum', language: 'de', key_timestamps: [{ time: 3 }] });
    const [path, init] = used.request.mock.calls[0] as [string, RequestInit];
    expect(path).toBe('/api/summarize-job');
    expect(init.method).toBe('POST');
    expect(new Headers(init.headers).get('Content-Type')).toBe('application/json');
    expect(JSON.parse(init.body as string)).toEqual({ transcript_id: 't/1', language: 'de' });
    expect(used.pollAiJobStatus).toHaveBeenCalledWith('job-1');
  });

  it.each([
    ['a refusal with too_short', json(422, { too_short: true }), undefined, TOO_SHORT],
    ['a refusal with an error', json(402, { error: 'Insufficient AI credits for this' }), undefined, /^Insufficient AI credits for this$/],
    ['a refusal without an error', json(500, {}), undefined, /^Failed to generate AI features$/],
    ['a success without a job id', json(200, {}), undefined, /^Failed to generate AI features: invalid server response$/],
    ['a failed job with its error', json(200, { job_id: 'j' }), { status: 'failed', error: 'Model down' }, /^Model down$/],
    ['a failed job without an error', json(200, { job_id: 'j' }), { status: 'failed' }, /^Failed to generate AI features$/],
    ['an answer that is not JSON', new Response('<html>', { status: 200 }), undefined, /JSON/],
    ['no answer at all', new TypeError('Failed to fetch'), undefined, /^Failed to fetch$/],
  ])('%s', async (_name, reply, job, outcome) => {
    const pending = createSummary('t', 'en', services(reply, job));
    if (outcome === TOO_SHORT) await expect(pending).resolves.toBe(TOO_SHORT);
    else await expect(pending).rejects.toThrow(outcome as RegExp);
  });
});

describe('askQuestion', () => {
  const question = { transcriptId: 't-1', generationId: 'g-1', question: 'Why?', language: 'es' };

  it('sends the ids, the question and the language, and gives the entry for the conversation', async () => {
    const used = services(json(200, { answer: 'Because **x**' }));
    const answered = await askQuestion(question, used);
    expect(answered).toMatchObject({ question: 'Why?', answer: 'Because **x**' });
    expect(answered.id).toMatch(/^[0-9a-f-]{36}$/);
    const [path, init] = used.request.mock.calls[0] as [string, RequestInit];
    expect(path).toBe('/api/ai/chat');
    expect(JSON.parse(init.body as string)).toEqual({
      transcript_id: 't-1',
      generation_id: 'g-1',
      question: 'Why?',
      language: 'es',
    });
  });

  it.each([
    ['a refusal with an error', json(400, { error: 'Too long' }), /^Too long$/],
    ['a refusal without one', json(503, {}), /^Failed to get answer$/],
    ['an answer that is not JSON', new Response('oops', { status: 200 }), /JSON/],
  ])('fails on %s', async (_name, reply, message) => {
    await expect(askQuestion(question, services(reply))).rejects.toThrow(message);
  });
});

describe('loadGenerations', () => {
  it.each([
    ['a list', json(200, { ai_generations: [{ id: 'g', summary: 's' }] }), ['g']],
    ['an answer without the list', json(200, {}), []],
    ['a refusal', json(500, { ai_generations: [{ id: 'g' }] }), []],
    ['no answer', new TypeError('Failed to fetch'), []],
    ['a body that is not JSON', new Response('x', { status: 200 }), []],
  ])('%s', async (_name, reply, ids) => {
    const used = services(reply);
    expect((await loadGenerations('a b', used)).map((g) => g.id)).toEqual(ids);
    expect(used.request.mock.calls[0]?.[0]).toBe('/api/transcripts/a%20b/ai-generations');
  });
});
