import cors from '@fastify/cors';
import Fastify, { type FastifyInstance, type FastifyReply, type FastifyRequest } from 'fastify';

import { accountOfPlan, accountOfToken, initialBalance, PLANS, type Account, type Balance, type Plan } from './fixtures.ts';

export interface ServiceOptions {
  /** Clock for the balances' reset dates; tests pass a fixed one. */
  now?: () => Date;
}

/** One request as the control endpoint reports it; the Authorization header is reduced to its account. */
export interface LoggedRequest {
  method: string;
  path: string;
  account: string | null;
  body: unknown;
}

interface State {
  maintenance: boolean;
  force401: boolean;
  balances: Record<Plan, Balance>;
  log: LoggedRequest[];
}

// The page's origins: the program's own scheme, and loopback pages (the development server, browser tests).
const PAGE_ORIGIN = /^(app:\/\/localhost|https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?)$/;

function bearer(request: FastifyRequest): string | null {
  const header = request.headers.authorization ?? '';
  return header.startsWith('Bearer ') ? header.slice('Bearer '.length) : null;
}

export function buildService(options: ServiceOptions = {}): FastifyInstance {
  const now = options.now ?? (() => new Date());
  const fresh = (): State => ({
    maintenance: false,
    force401: false,
    balances: Object.fromEntries(PLANS.map((plan) => [plan, initialBalance(plan, now())])) as Record<Plan, Balance>,
    log: [],
  });
  let state = fresh();

  const app = Fastify({ logger: false });
  void app.register(cors, {
    origin: (origin, allow) => allow(null, origin === undefined || PAGE_ORIGIN.test(origin)),
    methods: ['GET', 'POST', 'PATCH', 'PUT', 'DELETE', 'OPTIONS'],
    allowedHeaders: ['Authorization', 'Content-Type'],
  });

  app.addHook('preHandler', async (request) => {
    const path = request.url.split('?')[0] ?? request.url;
    if (request.method === 'OPTIONS' || path.startsWith('/__control')) return;
    const account = accountOfToken(bearer(request) ?? '')?.userId ?? null;
    state.log.push({ method: request.method, path, account, body: request.body ?? null });
  });

  /** The account of the request's Bearer token; a missing or unknown token (or a forced expiry) answers 401. */
  function signedIn(request: FastifyRequest, reply: FastifyReply): Account | null {
    const account = accountOfToken(bearer(request) ?? '');
    if (!account || state.force401) {
      void reply.code(401).send({ error: 'Unauthorized' });
      return null;
    }
    return account;
  }

  app.get('/api/health', async () => ({ status: 'ok', maintenance: state.maintenance }));

  // The sign-in page: signs in at once as the test user of the chosen plan and hands the session to the
  // program's callback server on the given loopback port.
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

  app.get('/api/user/balance', async (request, reply) => {
    const account = signedIn(request, reply);
    if (!account) return reply;
    return state.balances[account.plan];
  });

  // Control, for tests and for trying the interface by hand.
  app.get('/__control', async () => ({ maintenance: state.maintenance, force401: state.force401, balances: state.balances }));
  app.get('/__control/requests', async () => state.log);
  app.post('/__control/reset', async () => {
    state = fresh();
    return { ok: true };
  });
  app.patch<{ Body: { maintenance?: boolean; force401?: boolean; balances?: Partial<Record<string, Partial<Balance>>> } }>(
    '/__control',
    async (request, reply) => {
      const { maintenance, force401, balances } = request.body ?? {};
      for (const plan of Object.keys(balances ?? {})) {
        if (!(PLANS as readonly string[]).includes(plan)) return reply.code(400).send({ error: `no plan ${plan}` });
      }
      if (typeof maintenance === 'boolean') state.maintenance = maintenance;
      if (typeof force401 === 'boolean') state.force401 = force401;
      for (const [plan, fields] of Object.entries(balances ?? {})) {
        state.balances[plan as Plan] = { ...state.balances[plan as Plan], ...fields };
      }
      return { maintenance: state.maintenance, force401: state.force401, balances: state.balances };
    },
  );

  return app;
}
