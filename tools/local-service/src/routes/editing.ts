// Editing a transcript: the client saves the whole text, and renames a speaker, which the service carries
// into the speaker lines of the stored text.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import type { Transcripts } from './transcripts.ts';

const NAME_MAX = 200;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Gives every speaker line named `oldName` (a block's first line: the name and a colon) the new name. */
export function renameSpeakerLines(text: string, oldName: string, newName: string): string {
  return text
    .split('\n\n')
    .map((block) => {
      const lineEnd = block.indexOf('\n');
      const first = lineEnd === -1 ? block : block.slice(0, lineEnd);
      const speaker = /^(\s*)(.*?):(\s*)$/.exec(first);
      if (!speaker || (speaker[2] as string).trim() !== oldName) return block;
      return `${speaker[1]}${newName}:${speaker[3]}${lineEnd === -1 ? '' : block.slice(lineEnd)}`;
    })
    .join('\n\n');
}

export function registerEditing(app: FastifyInstance, context: ServiceContext, transcripts: Transcripts): void {
  const ownRecord = (userId: string, id: string) => {
    const record = transcripts.get(id);
    return record && record.user_id === userId ? record : undefined;
  };

  app.put<{ Params: { id: string }; Body: unknown }>('/api/transcripts/:id', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const row = ownRecord(account.userId, request.params.id);
    if (!row) return reply.code(404).send({ error: 'Transcript not found' });
    const text = isObject(request.body) ? request.body['transcript_text'] : undefined;
    if (typeof text !== 'string') return reply.code(400).send({ error: 'transcript_text must be a text' });
    row.transcript_text = text;
    return { success: true };
  });

  app.patch<{ Params: { id: string }; Body: unknown }>('/api/transcripts/:id/rename-speaker', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const row = ownRecord(account.userId, request.params.id);
    if (!row) return reply.code(404).send({ error: 'Transcript not found' });
    const body = isObject(request.body) ? request.body : {};
    const names = [body['oldName'], body['newName']];
    if (!names.every((name) => typeof name === 'string' && name.trim() !== '' && name.length <= NAME_MAX && !name.includes('\n'))) {
      return reply.code(400).send({ error: 'oldName and newName must be names of one line' });
    }
    const [oldName, newName] = names as [string, string];
    row.transcript_text = renameSpeakerLines(row.transcript_text ?? '', oldName.trim(), newName.trim());
    return { success: true };
  });
}
