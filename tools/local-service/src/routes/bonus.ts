// The referral bonus of each account, in hours; the control endpoint sets it (a number, or text as some
// answers carry it).
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { accountOf } from '../fixtures.ts';

export function registerBonus(app: FastifyInstance, context: ServiceContext): void {
  let bonus = new Map<string, unknown>();
  context.onReset(() => {
    bonus = new Map();
  });
  context.onControl({
    status: () => ({ bonusHours: Object.fromEntries(bonus) }),
    check: (body) => {
      const patch = body['bonusHours'];
      if (patch === undefined) return null;
      if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) return 'bonusHours must be an object';
      for (const [key, value] of Object.entries(patch)) {
        if (!accountOf(key)) return `no account ${key}`;
        if (value !== null && typeof value !== 'number' && typeof value !== 'string') return `bonusHours.${key} must be a number, a text or null`;
      }
      return null;
    },
    apply: (body) => {
      for (const [key, value] of Object.entries((body['bonusHours'] ?? {}) as Record<string, unknown>)) bonus.set(key, value);
    },
  });

  app.get('/api/user/bonus', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    return { bonus_hours: bonus.has(account.id) ? bonus.get(account.id) : 0 };
  });
}
