// Sharing: one public read-only link per transcript with its "show title" option, the public page behind it,
// and Notion: the connection state of an account, the connect page and the pushing page that the browser opens.
// The browser carries no token, so the connect page connects the account that last asked for its Notion state
// while not connected, and the pushing page acts for the owner of the transcript it names.
import { randomBytes, randomUUID } from 'node:crypto';

import type { FastifyInstance, FastifyReply } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { accountOfPlan, PLANS } from '../fixtures.ts';
import type { Transcripts } from './transcripts.ts';

interface ShareLink {
  token: string;
  transcriptId: string;
  showFilename: boolean;
}

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (character) => `&#${character.charCodeAt(0)};`);

function page(reply: FastifyReply, status: number, title: string, body: string) {
  return reply
    .code(status)
    .type('text/html; charset=utf-8')
    .send(`<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head><body>${body}</body></html>`);
}

const fieldsOf = (body: unknown): Record<string, unknown> =>
  typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};

export function registerShare(app: FastifyInstance, context: ServiceContext, transcripts: Transcripts): void {
  let links = new Map<string, ShareLink>();
  let connected = new Set<string>();
  let waitingToConnect: string | null = null;
  let notionPages = new Map<string, string>();
  context.onReset(() => {
    links = new Map();
    connected = new Set();
    waitingToConnect = null;
    notionPages = new Map();
  });
  context.onControl({
    status: () => ({
      notion: {
        connected: PLANS.filter((plan) => connected.has(accountOfPlan(plan)?.userId ?? '')),
        pages: Object.fromEntries(notionPages),
      },
    }),
    check: (body) => {
      const fields = body['notion'];
      if (fields === undefined) return null;
      if (typeof fields !== 'object' || fields === null) return 'notion must be an object';
      const plans = (fields as Record<string, unknown>)['connected'];
      if (plans !== undefined && (!Array.isArray(plans) || plans.some((plan) => !accountOfPlan(String(plan))))) {
        return 'notion.connected must be a list of plans';
      }
      return null;
    },
    apply: (body) => {
      const plans = ((body['notion'] ?? {}) as { connected?: string[] }).connected;
      if (plans) connected = new Set(plans.map((plan) => accountOfPlan(plan)?.userId ?? ''));
    },
  });

  const linkAddress = (link: ShareLink) => `${context.origin}/s/${link.token}`;
  const ownTranscript = (id: unknown, userId: string) => {
    const record = typeof id === 'string' ? transcripts.get(id) : undefined;
    return record && record.user_id === userId ? record : undefined;
  };

  app.get<{ Querystring: { transcript_id?: string } }>('/api/share', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    if (!ownTranscript(request.query.transcript_id, account.userId)) {
      return reply.code(404).send({ exists: false, error: 'Transcript not found' });
    }
    const link = links.get(request.query.transcript_id as string);
    return link ? { exists: true, share_url: linkAddress(link), show_filename: link.showFilename } : { exists: false };
  });

  app.post<{ Body: unknown }>('/api/share', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const fields = fieldsOf(request.body);
    const record = ownTranscript(fields['transcript_id'], account.userId);
    if (!record) return reply.code(404).send({ error: 'Transcript not found' });
    if (typeof fields['show_filename'] !== 'boolean') return reply.code(400).send({ error: 'show_filename must be a boolean' });
    // Asking again gives the link that exists, with the option as now asked.
    const link = links.get(record.id) ?? { token: randomBytes(12).toString('base64url'), transcriptId: record.id, showFilename: true };
    link.showFilename = fields['show_filename'];
    links.set(record.id, link);
    return { share_url: linkAddress(link) };
  });

  app.patch<{ Body: unknown }>('/api/share', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const fields = fieldsOf(request.body);
    const record = ownTranscript(fields['transcript_id'], account.userId);
    const link = record ? links.get(record.id) : undefined;
    if (!link) return reply.code(404).send({ error: 'No share link for this transcript' });
    if (typeof fields['show_filename'] !== 'boolean') return reply.code(400).send({ error: 'show_filename must be a boolean' });
    link.showFilename = fields['show_filename'];
    return { share_url: linkAddress(link), show_filename: link.showFilename };
  });

  app.get<{ Params: { token: string } }>('/s/:token', async (request, reply) => {
    const link = [...links.values()].find((candidate) => candidate.token === request.params.token);
    const record = link ? transcripts.get(link.transcriptId) : undefined;
    if (!link || !record) return page(reply, 404, 'Not found', '<p>This shared transcript does not exist.</p>');
    const title = link.showFilename ? record.filename : 'Transcript';
    return page(reply, 200, title, `<h1>${escapeHtml(title)}</h1><pre>${escapeHtml(record.transcript_text)}</pre>`);
  });

  app.get<{ Querystring: { transcriptId?: string } }>('/api/notion/pages', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    if (!connected.has(account.userId)) {
      waitingToConnect = account.userId;
      return { connected: false };
    }
    const existing = typeof request.query.transcriptId === 'string' ? notionPages.get(request.query.transcriptId) : undefined;
    return existing ? { connected: true, existingPageUrl: existing } : { connected: true };
  });

  app.get<{ Querystring: { plan?: string } }>('/api/notion/authorize', async (request, reply) => {
    const chosen = request.query.plan === undefined ? waitingToConnect : (accountOfPlan(request.query.plan)?.userId ?? null);
    if (!chosen) return page(reply, 400, 'Notion', '<p>No account is waiting to connect Notion.</p>');
    connected.add(chosen);
    waitingToConnect = null;
    return page(reply, 200, 'Notion connected', '<p>Notion is connected. Go back to Quellary and send the transcript.</p>');
  });

  app.get<{ Querystring: { transcriptId?: string } }>('/notion-pushing', async (request, reply) => {
    const id = request.query.transcriptId;
    const record = typeof id === 'string' ? transcripts.get(id) : undefined;
    if (!record) return page(reply, 404, 'Notion', '<p>No such transcript.</p>');
    if (!connected.has(record.user_id)) return page(reply, 409, 'Notion', '<p>Connect Notion first.</p>');
    const address = `${context.origin}/notion/pages/${randomUUID()}`;
    notionPages.set(record.id, address);
    return page(reply, 200, 'Sent to Notion', `<p>${escapeHtml(record.filename)} was sent to Notion.</p>`);
  });
}
