// The AI of a transcript: summary jobs that store a generation (a summary in markdown with key moments), the
// generations list, and questions about a generation, whose answers join its conversation. The texts carry
// markdown with formulas, a dollar price and raw HTML, so that a client's rendering rules are exercised; the
// control endpoint can put texts of its own in their place.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { hasCredits, NO_CREDITS_ERROR, spendCredits, type AiJobs } from './ai-jobs.ts';
import type { TranscriptRecord, Transcripts } from './transcripts.ts';

/** A transcript with fewer words than this is too short to summarise. */
export const MIN_SUMMARY_WORDS = 5;

interface Generation {
  id: string;
  summary: string;
  key_timestamps: Array<{ time: number; description: string }>;
  generated_at: string;
  language: string;
  conversations: Array<{ id: string; question: string; answer: string; created_at: string }>;
}

const words = (text: string) => text.replace(/\[\d{2}:\d{2}:\d{2}(?:\.\d{3})?\]/g, ' ').split(/\s+/).filter(Boolean);

function defaultSummary(record: TranscriptRecord, language: string): string {
  return [
    `## Summary of ${record.filename}`,
    '',
    `The recording holds **${words(record.transcript_text).length} words**, summarised in \`${language}\`.`,
    'Its key relation is \\( E = mc^2 \\), and a price of $5 stays a price.',
    '',
    '\\[ \\int_0^1 x^2 \\, dx = \\frac{1}{3} \\]',
    '',
    '<b>Raw HTML</b> <img src="x" onerror="alert(1)"> stays text.',
  ].join('\n');
}

function defaultAnswer(question: string, language: string): string {
  return [
    `You asked: "${question}" (answered in \`${language}\`).`,
    '',
    'The answer holds a formula \\( a^2 + b^2 = c^2 \\), a price of $10 and <i>raw HTML</i> that shows as text.',
    '',
    '[Read more](https://example.com/answer?from=local&x=1)',
  ].join('\n');
}

// Key moments from the stored segments when there are some, else the start and the middle of the audio.
function keyMoments(record: TranscriptRecord): Generation['key_timestamps'] {
  const segments = Array.isArray(record.raw_transcript_with_timestamps) ? record.raw_transcript_with_timestamps : [];
  const timed = segments
    .filter((segment): segment is { start: number; text?: unknown } => typeof segment?.start === 'number')
    .slice(0, 3)
    .map((segment) => ({ time: segment.start, description: typeof segment.text === 'string' ? segment.text.slice(0, 80) : '' }));
  if (timed.length > 0) return timed;
  return [
    { time: 0, description: 'The recording begins' },
    { time: Math.round((record.duration * 3600) / 2), description: 'The middle of the recording' },
  ];
}

const fieldsOf = (body: unknown): Record<string, unknown> =>
  typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};

export function registerAi(app: FastifyInstance, context: ServiceContext, transcripts: Transcripts, jobs: AiJobs): void {
  let generations = new Map<string, Generation[]>();
  let summaryText: string | null = null;
  let answerText: string | null = null;
  context.onReset(() => {
    generations = new Map();
    summaryText = null;
    answerText = null;
  });
  context.onControl({
    status: () => ({ ai: { summary: summaryText, answer: answerText } }),
    check: (body) => {
      const fields = body['ai'];
      if (fields === undefined) return null;
      if (typeof fields !== 'object' || fields === null) return 'ai must be an object';
      const { summary, answer } = fields as Record<string, unknown>;
      for (const [name, value] of [['summary', summary], ['answer', answer]] as const) {
        if (value !== undefined && value !== null && typeof value !== 'string') return `ai.${name} must be a text or null`;
      }
      return null;
    },
    apply: (body) => {
      const fields = (body['ai'] ?? {}) as { summary?: string | null; answer?: string | null };
      if (fields.summary !== undefined) summaryText = fields.summary;
      if (fields.answer !== undefined) answerText = fields.answer;
    },
  });

  const ownRecord = (id: unknown, userId: string) => {
    const record = typeof id === 'string' ? transcripts.get(id) : undefined;
    return record && record.user_id === userId ? record : undefined;
  };

  app.get<{ Params: { id: string } }>('/api/transcripts/:id/ai-generations', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    if (!ownRecord(request.params.id, account.userId)) return reply.code(404).send({ error: 'Transcript not found' });
    return { ai_generations: generations.get(request.params.id) ?? [] };
  });

  app.post<{ Body: unknown }>('/api/summarize-job', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const fields = fieldsOf(request.body);
    const record = ownRecord(fields['transcript_id'], account.userId);
    if (!record) return reply.code(404).send({ error: 'Transcript not found' });
    const language = typeof fields['language'] === 'string' && fields['language'] ? fields['language'] : 'en';
    if (!hasCredits(context, account.plan)) return reply.code(402).send({ error: NO_CREDITS_ERROR });
    if (words(record.transcript_text).length < MIN_SUMMARY_WORDS) {
      return reply.code(422).send({ too_short: true, error: 'The transcript is too short to summarize' });
    }

    const jobId = jobs.start(account.userId, () => {
      const generation: Generation = {
        id: randomUUID(),
        summary: summaryText ?? defaultSummary(record, language),
        key_timestamps: keyMoments(record),
        generated_at: context.now().toISOString(),
        language,
        conversations: [],
      };
      generations.set(record.id, [...(generations.get(record.id) ?? []), generation]);
      spendCredits(context, account.plan, jobs.cost());
      return {
        result: {
          generation_id: generation.id,
          usage: { summary: generation.summary, timestamps: generation.key_timestamps },
        },
      };
    });
    return { job_id: jobId };
  });

  app.post<{ Body: unknown }>('/api/ai/chat', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const fields = fieldsOf(request.body);
    const record = ownRecord(fields['transcript_id'], account.userId);
    if (!record) return reply.code(404).send({ error: 'Transcript not found' });
    const generation = (generations.get(record.id) ?? []).find((listed) => listed.id === fields['generation_id']);
    if (!generation) return reply.code(404).send({ error: 'Generation not found' });
    const question = typeof fields['question'] === 'string' ? fields['question'].trim() : '';
    if (!question) return reply.code(400).send({ error: 'question must be a text' });
    const language = typeof fields['language'] === 'string' && fields['language'] ? fields['language'] : 'en';
    if (!hasCredits(context, account.plan)) return reply.code(402).send({ error: NO_CREDITS_ERROR });

    const answer = answerText ?? defaultAnswer(question, language);
    generation.conversations.push({ id: randomUUID(), question, answer, created_at: context.now().toISOString() });
    spendCredits(context, account.plan, jobs.cost());
    return { answer };
  });
}
