// The account's balance, per fixture account, with its control switches.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { initialBalance, PLANS, type Balance, type Plan } from '../fixtures.ts';

export function registerAccount(app: FastifyInstance, context: ServiceContext): void {
  const fresh = (): Record<Plan, Balance> =>
    Object.fromEntries(PLANS.map((plan) => [plan, initialBalance(plan, context.now())])) as Record<Plan, Balance>;
  let balances = fresh();
  context.onReset(() => {
    balances = fresh();
  });
  context.balanceOf = (plan) => balances[plan as Plan];
  context.onControl({
    status: () => ({ balances }),
    check: (body) => {
      const patch = body['balances'];
      if (patch === undefined) return null;
      if (typeof patch !== 'object' || patch === null) return 'balances must be an object';
      for (const plan of Object.keys(patch)) {
        if (!(PLANS as readonly string[]).includes(plan)) return `no plan ${plan}`;
      }
      return null;
    },
    apply: (body) => {
      const patch = (body['balances'] ?? {}) as Partial<Record<Plan, Partial<Balance>>>;
      for (const [plan, fields] of Object.entries(patch)) {
        balances[plan as Plan] = { ...balances[plan as Plan], ...fields };
      }
    },
  });

  app.get('/api/user/balance', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    return balances[account.plan];
  });
}
