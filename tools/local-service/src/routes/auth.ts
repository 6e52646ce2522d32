// The sign-in pages: the service's sign-in page with its fixture accounts, and the page the program's callback
// server sends the browser to afterwards.
import type { FastifyInstance, FastifyReply } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { ACCOUNTS, accountOf, type Account } from '../fixtures.ts';

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c] ?? c);

function pickerPage(port: number): string {
  const rows = ACCOUNTS.map(
    (account) =>
      `<li><a href="/desktop-callback?port=${port}&amp;account=${encodeURIComponent(account.id)}">${escapeHtml(account.name)}</a>` +
      ` <code>${escapeHtml(account.id)}</code>: ${escapeHtml(account.shows)}</li>`,
  ).join('\n');
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in to Quellary</title>
<style>body{font:15px/1.6 system-ui,sans-serif;max-width:40rem;margin:3rem auto;padding:0 1rem;background:#030711;color:#e6e6e6}
a{color:#1ac6ff}code{color:#a3adba}li{margin:.4rem 0}</style></head>
<body><h1>Sign in to Quellary</h1><p>The local service: choose the account to sign in as.</p>
<ul>
${rows}
</ul></body></html>`;
}

// Hands the session to the program's callback server on the given loopback port, as the real page does once
// the user has signed in.
function handOver(reply: FastifyReply, port: number, account: Account) {
  const query = new URLSearchParams({
    session_token: account.token,
    user_id: account.userId,
    email: account.email,
    name: account.name,
    plan: account.plan,
  });
  return reply.redirect(`http://127.0.0.1:${port}/?${query}`, 302);
}

export function registerAuth(app: FastifyInstance, context: ServiceContext): void {
  // Set through the control endpoint; undefined goes by how the service was started.
  let signIn: string | undefined;
  context.onReset(() => {
    signIn = undefined;
  });
  context.onControl({
    status: () => ({ signIn: signIn ?? context.startOptions.signIn }),
    check: (body) => {
      const value = body['signIn'];
      if (value === undefined || value === 'pick' || (typeof value === 'string' && accountOf(value))) return null;
      return 'signIn must be "pick" or an account id';
    },
    apply: (body) => {
      if (typeof body['signIn'] === 'string') signIn = body['signIn'];
    },
  });

  // The sign-in page. With `account` (or `plan`, the plain account of a plan) it signs in as that fixture at
  // once; without either it shows the accounts to choose from, or signs in as the configured one.
  app.get<{ Querystring: { port?: string; plan?: string; account?: string } }>('/desktop-callback', async (request, reply) => {
    const port = Number(request.query.port);
    if (!Number.isInteger(port) || port < 1 || port > 65_535) return reply.code(400).send({ error: 'port must be 1 to 65535' });
    const chosen = request.query.account ?? request.query.plan;
    if (chosen !== undefined) {
      const account = accountOf(chosen);
      if (!account) return reply.code(400).send({ error: `account must be one of ${ACCOUNTS.map((a) => a.id).join(', ')}` });
      return handOver(reply, port, account);
    }
    const mode = signIn ?? context.startOptions.signIn;
    const account = accountOf(mode);
    if (account) return handOver(reply, port, account);
    return reply.type('text/html; charset=utf-8').send(pickerPage(port));
  });

  app.get('/auth/desktop-success', async (_request, reply) =>
    reply
      .type('text/html; charset=utf-8')
      .send('<!doctype html><title>Signed in</title><p>You are signed in. You can return to the Quellary client.</p>'),
  );
}
