// The paywalls' funnel events; the request log keeps each one with its body.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

export function registerFunnel(app: FastifyInstance, context: ServiceContext): void {
  app.post<{ Body: unknown }>('/api/funnel', async (request, reply) => {
    if (!context.signedIn(request, reply)) return reply;
    const body = request.body as Record<string, unknown> | null;
    if (typeof body?.['event'] !== 'string' || typeof body['meta'] !== 'object' || body['meta'] === null) {
      return reply.code(400).send({ error: 'event must be a text and meta an object' });
    }
    return { ok: true };
  });
}
