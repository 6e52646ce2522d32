// The feedback and support forms: multipart bodies with their files, kept as received so that tests can read
// them back, and refused as the service refuses them (more than three files, or a file over 5 MiB: 413).
import multipart from '@fastify/multipart';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';

import type { ServiceContext } from '../context.ts';

export const MAX_FILES = 3;
export const MAX_FILE_BYTES = 5 * 1024 * 1024;

export interface ReceivedFile {
  field: string;
  name: string;
  type: string;
  size: number;
}

export interface Submission {
  account: string;
  fields: Record<string, string>;
  files: ReceivedFile[];
}

const SUPPORT_CATEGORIES = ['general', 'bug', 'billing', 'refund'];

type Reader = { fields: Record<string, string>; files: ReceivedFile[] } | { status: number; error: string };

async function readForm(request: FastifyRequest): Promise<Reader> {
  if (!request.isMultipart()) return { status: 415, error: 'The body must be multipart/form-data' };
  const fields: Record<string, string> = {};
  const files: ReceivedFile[] = [];
  try {
    for await (const part of request.parts()) {
      if (part.type === 'file') {
        const bytes = await part.toBuffer();
        files.push({ field: part.fieldname, name: part.filename, type: part.mimetype, size: bytes.length });
      } else {
        fields[part.fieldname] = String(part.value);
      }
    }
  } catch (error) {
    // The rest of the body is read and dropped, so that the browser gets the answer rather than a reset.
    request.raw.resume();
    if (!request.raw.readableEnded) await new Promise((done) => request.raw.once('end', done).once('error', done));
    const code = (error as { code?: string }).code;
    if (code === 'FST_FILES_LIMIT') return { status: 413, error: `At most ${MAX_FILES} files can be attached` };
    if (code === 'FST_REQ_FILE_TOO_LARGE') return { status: 413, error: 'Each file must be under 5 MB' };
    return { status: 400, error: 'The form could not be read' };
  }
  return { fields, files };
}

const blank = (value: string | undefined) => (value ?? '').trim() === '';

export function registerForms(app: FastifyInstance, context: ServiceContext): void {
  void app.register(multipart, { limits: { files: MAX_FILES, fileSize: MAX_FILE_BYTES, fields: 10, fieldSize: 100_000 } });

  const received = { feedback: [] as Submission[], support: [] as Submission[] };
  context.onReset(() => {
    received.feedback = [];
    received.support = [];
  });
  context.onControl({ status: () => ({ feedback: received.feedback, support: received.support }), check: () => null, apply: () => {} });

  const handle =
    (kind: 'feedback' | 'support', check: (form: { fields: Record<string, string>; files: ReceivedFile[] }) => string | null) =>
    async (request: FastifyRequest, reply: FastifyReply) => {
      const account = context.signedIn(request, reply);
      if (!account) return reply;
      const form = await readForm(request);
      if ('status' in form) return reply.code(form.status).send({ error: form.error });
      const refusal = check(form);
      if (refusal) return reply.code(400).send({ error: refusal });
      received[kind].push({ account: account.userId, ...form });
      return { success: true };
    };

  app.post(
    '/api/feedback',
    handle('feedback', ({ fields, files }) => {
      if (blank(fields['feedback_text'])) return 'Feedback text is required';
      if (files.some((file) => !file.type.startsWith('image/'))) return 'Only image files are allowed';
      return null;
    }),
  );

  app.post(
    '/api/support',
    handle('support', ({ fields }) => {
      if (blank(fields['subject'])) return 'Subject is required';
      if (!SUPPORT_CATEGORIES.includes(fields['category'] ?? '')) return `category must be one of ${SUPPORT_CATEGORIES.join(', ')}`;
      if (blank(fields['message'])) return 'Message is required';
      return null;
    }),
  );
}
