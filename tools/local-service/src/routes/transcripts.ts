// Transcript records: created by the client before its upload (idempotent on the id the client makes), read
// back, and patched with the stored audio's address and the outcome of a failed upload.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

export const UPLOAD_OUTCOMES = ['upload_failed_presign', 'upload_failed_storage', 'cancelled', 'page_closed'] as const;

/** The service's record of one transcript. */
export interface TranscriptRecord {
  id: string;
  user_id: string;
  filename: string;
  /** Hours. */
  duration: number;
  language: string;
  output_format: string;
  enable_diarization: boolean;
  created_at: string;
  /** "pending_upload" until a job starts; then "queued", "processing", "completed" or "failed". */
  status: string;
  transcript_text: string;
  raw_transcript_with_timestamps: unknown;
  audio_url: string | null;
  original_file_url: string | null;
  /** The outcome of the last failed upload, while the record waits for its audio. */
  error_code: string | null;
  error_message: string | null;
  parent_id: string | null;
  is_translation: boolean;
}

export interface Transcripts {
  /** The record, brought up to date by the modules that change it over time (jobs). */
  get(id: string): TranscriptRecord | undefined;
  /** Called before every read of a record, with its id. */
  beforeRead(hook: (id: string) => void): void;
  /** Every record of the account, each brought up to date, newest first (equal times by id). */
  ofAccount(userId: string): TranscriptRecord[];
  /** Adds or replaces a record as it is given. */
  put(record: TranscriptRecord): void;
  delete(id: string): void;
}

/** The list's order: newest first, equal times by id. */
export const byListOrder = (a: TranscriptRecord, b: TranscriptRecord) =>
  Date.parse(b.created_at) - Date.parse(a.created_at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function registerTranscripts(app: FastifyInstance, context: ServiceContext): Transcripts {
  let records = new Map<string, TranscriptRecord>();
  context.onReset(() => {
    records = new Map();
  });
  const hooks: Array<(id: string) => void> = [];
  const transcripts: Transcripts = {
    get(id) {
      for (const hook of hooks) hook(id);
      return records.get(id);
    },
    beforeRead(hook) {
      hooks.push(hook);
    },
    ofAccount(userId) {
      const own = [...records.values()].filter((record) => record.user_id === userId);
      for (const record of own) for (const hook of hooks) hook(record.id);
      return own.sort(byListOrder);
    },
    put(record) {
      records.set(record.id, record);
    },
    delete(id) {
      records.delete(id);
    },
  };

  app.post<{ Body: unknown }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = request.body;
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return reply.code(400).send({ error: 'body must be an object' });
    const fields = body as Record<string, unknown>;
    const id = fields['id'];
    if (typeof id !== 'string' || id === '' || id.length > 200 || id.includes('/')) {
      return reply.code(400).send({ error: 'id must be a text without "/"' });
    }
    const duration = fields['duration'] ?? 0;
    if (typeof duration !== 'number' || !(duration >= 0)) return reply.code(400).send({ error: 'duration must be hours from 0' });

    // A repeated create (a retry whose first answer was lost) is the same record.
    const existing = records.get(id);
    if (existing) {
      if (existing.user_id !== account.userId) return reply.code(409).send({ error: 'Transcript id is taken' });
      return existing;
    }
    const text = (name: string, fallback: string) => (typeof fields[name] === 'string' ? (fields[name] as string) : fallback);
    const record: TranscriptRecord = {
      id,
      user_id: account.userId,
      filename: text('filename', 'Untitled'),
      duration,
      language: text('language', 'auto'),
      output_format: text('output_format', 'plain'),
      enable_diarization: fields['enable_diarization'] === true,
      created_at: text('created_at', context.now().toISOString()),
      status: 'pending_upload',
      transcript_text: '',
      raw_transcript_with_timestamps: null,
      audio_url: null,
      original_file_url: null,
      error_code: null,
      error_message: null,
      parent_id: null,
      is_translation: false,
    };
    records.set(id, record);
    return reply.code(201).send(record);
  });

  app.get<{ Params: { id: string } }>('/api/transcripts/:id', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const record = transcripts.get(request.params.id);
    if (!record || record.user_id !== account.userId) return reply.code(404).send({ error: 'Transcript not found' });
    return { transcript: record };
  });

  app.patch<{ Params: { id: string }; Body: unknown }>('/api/transcripts/:id', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const record = transcripts.get(request.params.id);
    if (!record || record.user_id !== account.userId) return reply.code(404).send({ error: 'Transcript not found' });
    const body = request.body;
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return reply.code(400).send({ error: 'body must be an object' });
    const fields = body as Record<string, unknown>;

    const address = fields['original_file_url'];
    if (address !== undefined && typeof address !== 'string') return reply.code(400).send({ error: 'original_file_url must be a text' });
    const outcome = fields['upload_outcome'];
    if (outcome !== undefined && !(UPLOAD_OUTCOMES as readonly unknown[]).includes(outcome)) {
      return reply.code(400).send({ error: `upload_outcome must be one of ${UPLOAD_OUTCOMES.join(', ')}` });
    }
    if (typeof address === 'string') {
      record.original_file_url = address;
      record.audio_url = address;
    }
    // Only a record still waiting for its audio keeps how its last upload ended.
    if (typeof outcome === 'string' && record.status === 'pending_upload') record.error_code = outcome;
    return { transcript: record };
  });

  return transcripts;
}
