// The transcript library: the list with cursor paging, rename and delete, the bulk export, and the control
// endpoint's fixtures for them. The records are the transcripts module's, the audio is storage's.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { buildExportArchive, EXPORT_FORMATS, exportSummary, type ExportFormat } from '../export-archive.ts';
import { accountOfPlan } from '../fixtures.ts';
import { silentMp3 } from '../silent-mp3.ts';
import { keyOfAddress, type Storage } from './storage.ts';
import { byListOrder, type TranscriptRecord, type Transcripts } from './transcripts.ts';

export const DEFAULT_PAGE_SIZE = 50;
export const MAX_PAGE_SIZE = 100;

/** The cursor is the position of the last row of a page, so that rows added meanwhile shift nothing. */
function encodeCursor(row: TranscriptRecord): string {
  return Buffer.from(JSON.stringify([row.created_at, row.id])).toString('base64url');
}

function decodeCursor(cursor: string): { created_at: string; id: string } | null {
  try {
    const value: unknown = JSON.parse(Buffer.from(cursor, 'base64url').toString('utf8'));
    if (Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && typeof value[1] === 'string') {
      return { created_at: value[0], id: value[1] };
    }
  } catch {
    // Not one of ours.
  }
  return null;
}

/** The 1-based position of the record among the account's transcripts of the same file name, oldest first. */
function nameIndex(row: TranscriptRecord, rows: TranscriptRecord[]): number {
  const same = rows.filter((other) => other.filename === row.filename).sort((a, b) => -byListOrder(a, b));
  return same.findIndex((other) => other.id === row.id) + 1;
}

/** A record as the list answers it: its audio as a read address that expires, its name's index among namesakes. */
function listedRecord(row: TranscriptRecord, rows: TranscriptRecord[], storage: Storage, origin: string): Record<string, unknown> {
  const { user_id: _owner, ...fields } = row;
  const key = keyOfAddress(row.audio_url, origin);
  return {
    ...fields,
    name_index: nameIndex(row, rows),
    audio_url: key && storage.object(key) ? storage.readAddress(key) : row.audio_url,
  };
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A fixture record from the control endpoint; what it leaves out gets a plausible value. */
function fixtureRow(userId: string, input: Record<string, unknown>, index: number, now: Date, storage: Storage, origin: string): TranscriptRecord {
  const duration = typeof input['duration'] === 'number' ? input['duration'] : 0.01;
  const transcriptText = text(input['transcript_text']) ?? '';
  const row: TranscriptRecord = {
    id: text(input['id']) ?? randomUUID(),
    user_id: userId,
    filename: text(input['filename']) ?? `Recording ${index + 1}.mp3`,
    duration,
    language: text(input['language']) ?? 'en',
    output_format: text(input['output_format']) ?? 'plain',
    enable_diarization: input['enable_diarization'] === true,
    created_at: text(input['created_at']) ?? new Date(now.getTime() - index * 60_000).toISOString(),
    status: text(input['status']) ?? (transcriptText ? 'completed' : 'pending_upload'),
    transcript_text: transcriptText,
    raw_transcript_with_timestamps: Array.isArray(input['raw_transcript_with_timestamps']) ? input['raw_transcript_with_timestamps'] : null,
    audio_url: null,
    original_file_url: text(input['original_file_url']) ?? null,
    error_code: text(input['error_code']) ?? null,
    error_message: text(input['error_message']) ?? null,
    parent_id: text(input['parent_id']) ?? null,
    is_translation: input['is_translation'] === true,
  };
  // Audio unless the fixture says "audio": false: silence as long as the recording, capped for memory.
  if (input['audio'] !== false) {
    const key = `uploads/${randomUUID()}.mp3`;
    storage.put(key, silentMp3(Math.min(duration * 3600, 600)));
    row.audio_url = `${origin}/${key}`;
    // A transcription can only have failed for a file that was uploaded.
    if (row.status === 'failed') row.original_file_url ??= row.audio_url;
  }
  return row;
}

export function registerLibrary(app: FastifyInstance, context: ServiceContext, transcripts: Transcripts, storage: Storage): void {
  app.get<{ Querystring: { limit?: string; cursor?: string } }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const limit = request.query.limit === undefined ? DEFAULT_PAGE_SIZE : Number(request.query.limit);
    if (!Number.isInteger(limit) || limit < 1) return reply.code(400).send({ error: 'limit must be a positive whole number' });
    const rows = transcripts.ofAccount(account.userId);
    let start = 0;
    if (request.query.cursor !== undefined) {
      const position = decodeCursor(request.query.cursor);
      if (!position) return reply.code(400).send({ error: 'Invalid cursor' });
      start = rows.findIndex((row) => byListOrder(row, position as TranscriptRecord) > 0);
      if (start === -1) start = rows.length;
    }
    const items = rows.slice(start, start + Math.min(limit, MAX_PAGE_SIZE));
    const last = items.at(-1);
    return {
      transcripts: items.map((row) => listedRecord(row, rows, storage, context.origin)),
      next_cursor: last && start + items.length < rows.length ? encodeCursor(last) : null,
    };
  });

  app.patch<{ Querystring: { id?: string }; Body: unknown }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const row = transcripts.get(request.query.id ?? '');
    if (!row || row.user_id !== account.userId) return reply.code(404).send({ error: 'Transcript not found' });
    const filename = (request.body as { filename?: unknown } | null)?.filename;
    if (typeof filename !== 'string' || filename.trim() === '') return reply.code(400).send({ error: 'filename must be a non-empty text' });
    row.filename = filename;
    return { transcript: listedRecord(row, transcripts.ofAccount(account.userId), storage, context.origin) };
  });

  app.delete<{ Querystring: { id?: string; type?: string } }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const { id, type } = request.query;
    const own = transcripts.ofAccount(account.userId);
    const remove = (row: TranscriptRecord) => {
      transcripts.delete(row.id);
      const key = keyOfAddress(row.audio_url, context.origin);
      if (key) storage.remove(key);
    };
    if (type === 'all') {
      own.forEach(remove);
      return { deleted: own.length };
    }
    if (type !== 'both' || !id) return reply.code(400).send({ error: 'Give id with type=both, or type=all' });
    const row = own.find((candidate) => candidate.id === id);
    if (!row) return reply.code(404).send({ error: 'Transcript not found' });
    // A transcript's translations go with it.
    for (const translation of own.filter((candidate) => candidate.parent_id === id)) remove(translation);
    remove(row);
    return { deleted: 1 };
  });

  app.get('/api/user/export-transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    return exportSummary(transcripts.ofAccount(account.userId).filter((row) => !row.is_translation));
  });

  app.post<{ Body: unknown }>('/api/user/export-transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const format = (request.body as { format?: unknown } | null)?.format;
    if (typeof format !== 'string' || !(EXPORT_FORMATS as readonly string[]).includes(format)) {
      return reply.code(400).send({ error: `Unknown format: ${String(format)}` });
    }
    const rows = transcripts.ofAccount(account.userId).filter((row) => !row.is_translation);
    const archive = await buildExportArchive(rows, format as ExportFormat);
    return reply
      .type('application/zip')
      .header('Content-Disposition', `attachment; filename="quellary-transcripts-${format}.zip"`)
      .send(Buffer.from(archive));
  });

  // Fixtures: `{"plan":"kite","transcripts":[{...}, ...]}` adds records as given; `"count": n` adds n plain
  // transcripts with text, one minute apart, each with the fields of `"template"`. Answers the ids.
  app.post<{ Body: unknown }>('/__control/transcripts', async (request, reply) => {
    const body = (request.body ?? {}) as Record<string, unknown>;
    const account = accountOfPlan(typeof body['plan'] === 'string' ? body['plan'] : 'plover');
    if (!account) return reply.code(400).send({ error: 'no such plan' });
    const given = Array.isArray(body['transcripts']) ? (body['transcripts'] as Record<string, unknown>[]) : [];
    const count = typeof body['count'] === 'number' ? body['count'] : 0;
    const template = typeof body['template'] === 'object' && body['template'] !== null ? (body['template'] as Record<string, unknown>) : {};
    const inputs = [
      ...given,
      ...Array.from({ length: count }, (_, i) => ({ transcript_text: `Transcript ${i + 1}`, filename: `Meeting ${i + 1}.mp3`, ...template })),
    ];
    const now = context.now();
    const ids = inputs.map((input, i) => {
      const row = fixtureRow(account.userId, input, i, now, storage, context.origin);
      transcripts.put(row);
      return row.id;
    });
    return { ids };
  });

  app.get<{ Querystring: { plan?: string } }>('/__control/transcripts', async (request, reply) => {
    const account = accountOfPlan(request.query.plan ?? 'plover');
    if (!account) return reply.code(400).send({ error: 'no such plan' });
    return transcripts.ofAccount(account.userId);
  });
}
