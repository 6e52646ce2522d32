// The sign-in pages: the service's sign-in page with its fixture accounts, and the page the program's callback
// server sends the browser to afterwards.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { accountOfPlan, PLANS } from '../fixtures.ts';

export function registerAuth(app: FastifyInstance, _context: ServiceContext): void {
  // Signs in at once as the test user of the chosen plan and hands the session to the program's callback server
  // on the given loopback port.
  app.get<{ Querystring: { port?: string; plan?: string } }>('/desktop-callback', async (request, reply) => {
    const port = Number(request.query.port);
    if (!Number.isInteger(port) || port < 1 || port > 65_535) return reply.code(400).send({ error: 'port must be 1 to 65535' });
    const account = accountOfPlan(request.query.plan ?? 'plover');
    if (!account) return reply.code(400).send({ error: `plan must be one of ${PLANS.join(', ')}` });
    const query = new URLSearchParams({
      session_token: account.token,
      user_id: account.userId,
      email: account.email,
      name: account.name,
      plan: account.plan,
    });
    return reply.redirect(`http://127.0.0.1:${port}/?${query}`, 302);
  });

  app.get('/auth/desktop-success', async (_request, reply) =>
    reply
      .type('text/html; charset=utf-8')
      .send('<!doctype html><title>Signed in</title><p>You are signed in. You can return to the Quellary client.</p>'),
  );
}
