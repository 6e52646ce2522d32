// The account: its balance per fixture account with the control switches, the trial's activation, and the mark
// that the welcome-back dialog has been seen.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { ACCOUNTS, ACTIVATION_HOURS, initialBalanceOf, type Balance } from '../fixtures.ts';

export function registerAccount(app: FastifyInstance, context: ServiceContext): void {
  const fresh = (): Map<string, Balance> =>
    new Map(ACCOUNTS.map((account) => [account.id, initialBalanceOf(account, context.now())]));
  let balances = fresh();
  context.onReset(() => {
    balances = fresh();
  });
  context.balanceOf = (accountId) => balances.get(accountId);
  context.onControl({
    status: () => ({ balances: Object.fromEntries(balances) }),
    check: (body) => {
      const patch = body['balances'];
      if (patch === undefined) return null;
      if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) return 'balances must be an object';
      for (const [id, fields] of Object.entries(patch)) {
        if (!balances.has(id)) return `no account ${id}`;
        if (typeof fields !== 'object' || fields === null || Array.isArray(fields)) return `balances.${id} must be an object`;
      }
      return null;
    },
    apply: (body) => {
      const patch = (body['balances'] ?? {}) as Record<string, Partial<Balance>>;
      for (const [id, fields] of Object.entries(patch)) {
        const balance = balances.get(id);
        if (balance) balances.set(id, { ...balance, ...fields });
      }
    },
  });

  app.get('/api/user/balance', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    return balances.get(account.id);
  });

  // Takes the first payment of a running trial: its plan's full hours are added and the trial ends; a trial
  // whose payment did not go through is refused with 402.
  app.post('/api/polar/trial/switch', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const balance = balances.get(account.id);
    if (!balance || !balance.trial_ends_at || balance.trial_cancelled) {
      return reply.code(400).send({ error: 'No running trial to activate' });
    }
    if (balance.trial_unpaid) return reply.code(402).send({ error: 'The payment did not go through' });
    balances.set(account.id, {
      ...balance,
      trial_ends_at: null,
      transcription_minutes_remaining: balance.transcription_minutes_remaining + ACTIVATION_HOURS[account.plan] * 60,
    });
    return { ok: true };
  });

  // The welcome-back dialog has been seen: later balances say so.
  app.patch('/api/user/welcome-back-seen', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const balance = balances.get(account.id);
    if (balance) balances.set(account.id, { ...balance, welcome_back_shown: true });
    return { ok: true };
  });
}
