// Translations: a translate job makes a transcript of its own, linked to the original of its family
// (`is_translation`, `original_transcript_id`, `parent_id`), whose text is the source's with every line marked by
// the target language ("[de] "), so that a test can tell a translation from its original. The versions list
// gives the original and its translations.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { hasCredits, NO_CREDITS_ERROR, spendCredits, type AiJobs } from './ai-jobs.ts';
import type { TranscriptRecord, Transcripts } from './transcripts.ts';

const TIMESTAMP = /^(\[\d{2}:\d{2}:\d{2}(?:\.\d{3})?\]\s*)(.*)$/;
const SPEAKER_LINE = /^[^\n]{1,40}:\s*$/;

/** The source's text with each line of words marked by the language; timestamps and speaker lines stay as they are. */
export function markTranslation(text: string, language: string): string {
  const mark = `[${language}] `;
  return text
    .split('\n')
    .map((line) => {
      const timed = TIMESTAMP.exec(line);
      if (timed) return timed[2] ? `${timed[1]}${mark}${timed[2]}` : line;
      if (line.trim() === '' || SPEAKER_LINE.test(line)) return line;
      return mark + line;
    })
    .join('\n');
}

const fieldsOf = (body: unknown): Record<string, unknown> =>
  typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};

export function registerTranslations(
  app: FastifyInstance,
  context: ServiceContext,
  transcripts: Transcripts,
  jobs: AiJobs,
): void {
  const own = (id: unknown, userId: string) => {
    const record = typeof id === 'string' ? transcripts.get(id) : undefined;
    return record && record.user_id === userId ? record : undefined;
  };
  const rootOf = (record: TranscriptRecord) =>
    record.is_translation ? (record.original_transcript_id ?? record.parent_id ?? record.id) : record.id;
  const translationsOf = (userId: string, rootId: string) =>
    transcripts
      .ofAccount(userId)
      .filter((record) => record.is_translation && rootOf(record) === rootId)
      .sort((a, b) => Date.parse(a.created_at) - Date.parse(b.created_at) || (a.id < b.id ? -1 : 1));

  app.post<{ Body: unknown }>('/api/translate-job', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const fields = fieldsOf(request.body);
    const source = own(fields['transcript_id'], account.userId);
    if (!source) return reply.code(404).send({ error: 'Transcript not found' });
    const target = fields['target_language'];
    if (typeof target !== 'string' || !/^[A-Za-z-]{2,12}$/.test(target)) {
      return reply.code(400).send({ error: 'target_language must be a language code' });
    }
    if (!hasCredits(context, account.plan)) return reply.code(402).send({ error: NO_CREDITS_ERROR });
    if (!source.transcript_text.trim()) return reply.code(400).send({ error: 'The transcript has no text to translate' });

    if (source.language === target && fields['same_language_confirmed'] !== true) return { needs_confirmation: true };
    const rootId = rootOf(source);
    const existing = translationsOf(account.userId, rootId).find((record) => record.language === target);
    if (existing && fields['force'] !== true) return { already_exists: true, transcript_id: existing.id };

    const jobId = jobs.start(account.userId, () => {
      const text = markTranslation(source.transcript_text, target);
      const root = transcripts.get(rootId) ?? source;
      // A forced translation replaces the text of the one that exists, under its id.
      const record: TranscriptRecord = existing ?? {
        ...root,
        id: randomUUID(),
        created_at: context.now().toISOString(),
        status: 'completed',
        raw_transcript_with_timestamps: null,
        error_code: null,
        error_message: null,
        is_translation: true,
        parent_id: rootId,
        original_transcript_id: rootId,
        language: target,
        transcript_text: '',
      };
      record.transcript_text = text;
      transcripts.put(record);
      spendCredits(context, account.plan, jobs.cost());
      return { result: { transcript_id: record.id, translated_text: text } };
    });
    return { job_id: jobId };
  });

  app.get<{ Params: { id: string } }>('/api/transcripts/:id/translations', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const record = own(request.params.id, account.userId);
    if (!record) return reply.code(404).send({ error: 'Transcript not found' });
    const rootId = rootOf(record);
    const root = transcripts.get(rootId);
    const family = [...(root && root.user_id === account.userId ? [root] : []), ...translationsOf(account.userId, rootId)];
    return {
      versions: family.map((version) => ({
        id: version.id,
        language: version.language,
        is_translation: version.is_translation,
        filename: version.filename,
        created_at: version.created_at,
      })),
    };
  });
}
