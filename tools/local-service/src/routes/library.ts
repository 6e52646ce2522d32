// The transcript library: the list with cursor paging, rename and delete, the stored audio behind `audio_url`
// (byte ranges, addresses that expire), the bulk export, and the control endpoint's fixtures for all of it.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance, FastifyReply } from 'fastify';
import parseRange from 'range-parser';

import type { ServiceContext } from '../context.ts';
import { buildExportArchive, EXPORT_FORMATS, exportSummary, type ExportFormat } from '../export-archive.ts';
import { accountOfPlan } from '../fixtures.ts';
import type { ObjectStore } from '../objects.ts';
import { silentMp3 } from '../silent-mp3.ts';
import type { Segment, StoredTranscript, TranscriptStore } from '../transcript-store.ts';

export const DEFAULT_PAGE_SIZE = 50;
export const MAX_PAGE_SIZE = 100;

/** A record as the API answers it: the audio as a fresh read address, the name's index among its namesakes. */
export function publicRecord(row: StoredTranscript, transcripts: TranscriptStore, objects: ObjectStore): Record<string, unknown> {
  const { account: _account, audio_key: audioKey, ...fields } = row;
  return {
    ...fields,
    name_index: transcripts.nameIndex(row),
    audio_url: audioKey && objects.get(audioKey) ? objects.sign('GET', audioKey) : null,
  };
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A fixture record from the control endpoint; what it leaves out gets a plausible value. */
function fixtureRow(account: string, input: Record<string, unknown>, index: number, now: Date, objects: ObjectStore): StoredTranscript {
  const duration = typeof input['duration'] === 'number' ? input['duration'] : 0.01;
  const createdAt = text(input['created_at']) ?? new Date(now.getTime() - index * 60_000).toISOString();
  const row: StoredTranscript = {
    id: text(input['id']) ?? randomUUID(),
    account,
    filename: text(input['filename']) ?? `Recording ${index + 1}.mp3`,
    duration,
    created_at: createdAt,
    language: text(input['language']) ?? 'en',
    output_format: text(input['output_format']) ?? 'plain',
    enable_diarization: input['enable_diarization'] === true,
  };
  for (const key of ['transcript_text', 'status', 'error_code', 'error_message', 'original_file_url', 'original_transcript_id'] as const) {
    const value = text(input[key]);
    if (value !== undefined) row[key] = value;
  }
  if (input['is_translation'] === true) row.is_translation = true;
  if (Array.isArray(input['raw_transcript_with_timestamps'])) row.raw_transcript_with_timestamps = input['raw_transcript_with_timestamps'] as Segment[];
  // Audio unless the fixture says "audio": false: silence as long as the recording, capped for memory.
  if (input['audio'] !== false) {
    const key = `uploads/${row.id}.mp3`;
    objects.put(key, { bytes: silentMp3(Math.min(duration * 3600, 600)), contentType: 'audio/mpeg' });
    row.audio_key = key;
  }
  return row;
}

export function registerLibrary(app: FastifyInstance, context: ServiceContext, transcripts: TranscriptStore, objects: ObjectStore): void {
  context.onControl({
    status: () => ({ audioUrlTtlSeconds: objects.readTtlSeconds }),
    check: (body) => {
      const ttl = body['audioUrlTtlSeconds'];
      return ttl === undefined || (Number.isInteger(ttl) && (ttl as number) >= 0) ? null : 'audioUrlTtlSeconds must be a whole number of seconds';
    },
    apply: (body) => {
      if (typeof body['audioUrlTtlSeconds'] === 'number') objects.readTtlSeconds = body['audioUrlTtlSeconds'];
    },
  });

  app.get<{ Querystring: { limit?: string; cursor?: string } }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const limit = request.query.limit === undefined ? DEFAULT_PAGE_SIZE : Number(request.query.limit);
    if (!Number.isInteger(limit) || limit < 1) return reply.code(400).send({ error: 'limit must be a positive whole number' });
    const page = transcripts.page(account.userId, Math.min(limit, MAX_PAGE_SIZE), request.query.cursor ?? null);
    if (!page) return reply.code(400).send({ error: 'Invalid cursor' });
    return { transcripts: page.items.map((row) => publicRecord(row, transcripts, objects)), next_cursor: page.next };
  });

  app.patch<{ Querystring: { id?: string }; Body: unknown }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const row = transcripts.get(account.userId, request.query.id ?? '');
    if (!row) return reply.code(404).send({ error: 'Transcript not found' });
    const filename = (request.body as { filename?: unknown } | null)?.filename;
    if (typeof filename !== 'string' || filename.trim() === '') return reply.code(400).send({ error: 'filename must be a non-empty text' });
    row.filename = filename;
    return { transcript: publicRecord(row, transcripts, objects) };
  });

  app.delete<{ Querystring: { id?: string; type?: string } }>('/api/transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const { id, type } = request.query;
    if (type === 'all') return { deleted: transcripts.deleteAll(account.userId) };
    if (type !== 'both' || !id) return reply.code(400).send({ error: 'Give id with type=both, or type=all' });
    const row = transcripts.get(account.userId, id);
    if (!row || !transcripts.delete(account.userId, id)) return reply.code(404).send({ error: 'Transcript not found' });
    if (row.audio_key) objects.delete(row.audio_key);
    return { deleted: 1 };
  });

  app.get('/api/user/export-transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    return exportSummary(transcripts.all(account.userId).filter((row) => !row.is_translation));
  });

  app.post<{ Body: unknown }>('/api/user/export-transcripts', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const format = (request.body as { format?: unknown } | null)?.format;
    if (typeof format !== 'string' || !(EXPORT_FORMATS as readonly string[]).includes(format)) {
      return reply.code(400).send({ error: `Unknown format: ${String(format)}` });
    }
    const rows = transcripts.all(account.userId).filter((row) => !row.is_translation);
    const archive = await buildExportArchive(rows, format as ExportFormat);
    return reply
      .type('application/zip')
      .header('Content-Disposition', `attachment; filename="quellary-transcripts-${format}.zip"`)
      .send(Buffer.from(archive));
  });

  // The stored audio, read through a signed address: whole, or the byte range that a media element asks for.
  app.get<{ Params: { file: string }; Querystring: Record<string, unknown> }>('/uploads/:file', async (request, reply) => {
    if (request.headers.authorization) return storageRefusal(reply, 400, 'Storage takes no Authorization header');
    const key = `uploads/${request.params.file}`;
    const refusal = objects.refusal('GET', key, request.query);
    if (refusal) return storageRefusal(reply, 403, refusal);
    const object = objects.get(key);
    if (!object) return storageRefusal(reply, 404, 'The specified key does not exist.');
    const size = object.bytes.length;
    void reply.header('Accept-Ranges', 'bytes').type(object.contentType);
    const range = request.headers.range;
    if (range === undefined) return reply.send(object.bytes);
    const ranges = parseRange(size, range, { combine: true });
    if (ranges === -1) return reply.code(416).header('Content-Range', `bytes */${size}`).send();
    // A malformed header is ignored, as HTTP allows; several ranges are answered with the whole object.
    if (ranges === -2 || ranges.length !== 1) return reply.send(object.bytes);
    const { start, end } = ranges[0]!;
    return reply.code(206).header('Content-Range', `bytes ${start}-${end}/${size}`).send(object.bytes.subarray(start, end + 1));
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
    const ids = inputs.map((input, i) => transcripts.put(fixtureRow(account.userId, input, i, now, objects)).id);
    return { ids };
  });

  app.get<{ Querystring: { plan?: string } }>('/__control/transcripts', async (request, reply) => {
    const account = accountOfPlan(request.query.plan ?? 'plover');
    if (!account) return reply.code(400).send({ error: 'no such plan' });
    return transcripts.all(account.userId);
  });
}

/** Storage answers in its own way, not the API's. */
function storageRefusal(reply: FastifyReply, status: number, message: string): FastifyReply {
  return reply.code(status).type('application/xml').send(`<?xml version="1.0" encoding="UTF-8"?><Error><Message>${message}</Message></Error>`);
}
