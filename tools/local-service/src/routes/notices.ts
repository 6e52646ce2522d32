// The announcements, per account: the control endpoint sets one (or clears it), the service answers it until
// the account marks it seen.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { accountOf } from '../fixtures.ts';

type Announcement = Record<string, unknown> & { id: unknown };

export function registerNotices(app: FastifyInstance, context: ServiceContext): void {
  let announcements = new Map<string, Announcement>();
  let seen: Array<{ account: string; announcement_id: unknown }> = [];
  context.onReset(() => {
    announcements = new Map();
    seen = [];
  });
  context.onControl({
    status: () => ({ announcements: Object.fromEntries(announcements), announcementsSeen: seen }),
    check: (body) => {
      const patch = body['announcements'];
      if (patch === undefined) return null;
      if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) return 'announcements must be an object';
      for (const [key, value] of Object.entries(patch)) {
        if (!accountOf(key)) return `no account ${key}`;
        if (value === null) continue;
        if (typeof value !== 'object' || Array.isArray(value) || !('id' in value)) return `announcements.${key} must be null or an object with an id`;
      }
      return null;
    },
    apply: (body) => {
      for (const [key, value] of Object.entries((body['announcements'] ?? {}) as Record<string, Announcement | null>)) {
        if (value === null) announcements.delete(key);
        else announcements.set(key, value);
      }
    },
  });

  app.get('/api/announcements', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const announcement = announcements.get(account.id);
    const done = seen.some((s) => s.account === account.userId && s.announcement_id === announcement?.id);
    return { announcement: announcement && !done ? announcement : null };
  });

  app.post<{ Body: unknown }>('/api/announcements/seen', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = request.body as Record<string, unknown> | null;
    if (typeof body !== 'object' || body === null || !('announcement_id' in body)) {
      return reply.code(400).send({ error: 'announcement_id is required' });
    }
    seen.push({ account: account.userId, announcement_id: body['announcement_id'] });
    return { ok: true };
  });
}
