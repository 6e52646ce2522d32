// The control endpoint, for tests and for trying the interface by hand: the switches of every module, the
// request log and the reset. Faults have their own routes (faults.ts).
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

export function registerControl(app: FastifyInstance, context: ServiceContext): void {
  let maintenance = false;
  context.onReset(() => {
    maintenance = false;
  });
  context.onControl({
    status: () => ({ maintenance, force401: context.force401 }),
    check: (body) => {
      for (const key of ['maintenance', 'force401']) {
        if (body[key] !== undefined && typeof body[key] !== 'boolean') return `${key} must be a boolean`;
      }
      return null;
    },
    apply: (body) => {
      if (typeof body['maintenance'] === 'boolean') maintenance = body['maintenance'];
      if (typeof body['force401'] === 'boolean') context.force401 = body['force401'];
    },
  });

  app.get('/api/health', async () => ({ status: 'ok', maintenance }));

  const status = () => Object.assign({}, ...context.controlParts.map((part) => part.status())) as Record<string, unknown>;
  app.get('/__control', async () => status());
  app.get('/__control/requests', async () => context.log);
  app.post('/__control/reset', async () => {
    context.resetAll();
    return { ok: true };
  });
  app.patch<{ Body: unknown }>('/__control', async (request, reply) => {
    const body = request.body;
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return reply.code(400).send({ error: 'body must be an object' });
    const fields = body as Record<string, unknown>;
    for (const part of context.controlParts) {
      const refusal = part.check(fields);
      if (refusal) return reply.code(400).send({ error: refusal });
    }
    for (const part of context.controlParts) part.apply(fields);
    return status();
  });
}
