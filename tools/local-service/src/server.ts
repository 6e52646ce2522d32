// The local service: a Fastify app made of one route module per area of the service's API.
import cors from '@fastify/cors';
import Fastify, { type FastifyInstance } from 'fastify';

import { bearer, createContext, type ServiceContext } from './context.ts';
import { registerFaults } from './faults.ts';
import { accountOfToken } from './fixtures.ts';
import { registerAccount } from './routes/account.ts';
import { registerAuth } from './routes/auth.ts';
import { registerBonus } from './routes/bonus.ts';
import { registerCheckout } from './routes/checkout.ts';
import { registerControl } from './routes/control.ts';
import { registerEditing } from './routes/editing.ts';
import { registerJobs } from './routes/jobs.ts';
import { registerLanguages } from './routes/languages.ts';
import { registerStorage } from './routes/storage.ts';
import { registerTranscripts } from './routes/transcripts.ts';
import { registerLibrary } from './routes/library.ts';
import { registerForms } from './routes/forms.ts';
import { registerFunnel } from './routes/funnel.ts';
import { registerNotices } from './routes/notices.ts';

export type { LoggedRequest } from './context.ts';

export interface ServiceOptions {
  /** Clock for the balances' reset dates and the jobs' timings; tests pass a fixed one. */
  now?: () => Date;
  /** Where storage keeps objects and parts; a folder of its own, removed at close, when none is given. */
  storageDir?: string;
}

declare module 'fastify' {
  interface FastifyInstance {
    /** The service's shared state; main.ts sets its origin once the service listens. */
    quellary: ServiceContext;
  }
}

// The page's origins: the program's own scheme, and loopback pages (the development server, browser tests).
const PAGE_ORIGIN = /^(app:\/\/localhost|https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?)$/;

export function buildService(options: ServiceOptions = {}): FastifyInstance {
  const context = createContext(options.now ?? (() => new Date()));

  const app = Fastify({ logger: false });
  app.decorate('quellary', context);
  void app.register(cors, {
    origin: (origin, allow) => allow(null, origin === undefined || PAGE_ORIGIN.test(origin)),
    methods: ['GET', 'POST', 'PATCH', 'PUT', 'DELETE', 'OPTIONS'],
    allowedHeaders: ['Authorization', 'Content-Type'],
  });

  app.addHook('preHandler', async (request) => {
    const path = request.url.split('?')[0] ?? request.url;
    if (request.method === 'OPTIONS' || path.startsWith('/__control')) return;
    const account = accountOfToken(bearer(request) ?? '')?.userId ?? null;
    context.log.push({ method: request.method, path, account, body: request.body ?? null });
  });

  registerFaults(app, context);
  registerControl(app, context);
  registerAuth(app, context);
  registerAccount(app, context);
  const transcripts = registerTranscripts(app, context);
  registerEditing(app, context, transcripts);
  const storage = registerStorage(app, context, { dir: options.storageDir });
  registerJobs(app, context, transcripts, storage);
  registerLibrary(app, context, transcripts, storage);
  registerBonus(app, context);
  registerNotices(app, context);
  registerCheckout(app, context);
  registerFunnel(app, context);
  registerForms(app, context);
  registerLanguages(app, context);

  return app;
}
