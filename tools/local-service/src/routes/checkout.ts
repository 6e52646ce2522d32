// Top-up checkout: the service answers the address of a checkout page, which the program opens in the system
// browser. The address is the local service's own and carries no "&", which the program's opener refuses.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

const SIZES = ['small', 'medium', 'large'];
const TOP_UP_PLANS = ['kite', 'heron'];

interface Checkout {
  id: string;
  account: string;
  plan: string;
  size: string;
}

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c] ?? c);

export function registerCheckout(app: FastifyInstance, context: ServiceContext): void {
  let checkouts: Checkout[] = [];
  context.onReset(() => {
    checkouts = [];
  });
  context.onControl({ status: () => ({ checkouts }), check: () => null, apply: () => {} });

  app.post<{ Body: unknown }>('/api/polar/checkout', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = (typeof request.body === 'object' && request.body !== null ? request.body : {}) as Record<string, unknown>;
    if (body['productType'] !== 'topup') return reply.code(400).send({ error: 'productType must be topup' });
    if (typeof body['size'] !== 'string' || !SIZES.includes(body['size'])) {
      return reply.code(400).send({ error: `size must be one of ${SIZES.join(', ')}` });
    }
    if (!TOP_UP_PLANS.includes(account.plan)) return reply.code(403).send({ error: 'Top-ups are for the Kite and Heron plans' });
    const checkout = { id: randomUUID(), account: account.userId, plan: account.plan, size: body['size'] };
    checkouts.push(checkout);
    return { url: `${context.origin}/checkout/${checkout.id}` };
  });

  // The stand-in of the payment provider's page.
  app.get<{ Params: { id: string } }>('/checkout/:id', async (request, reply) => {
    const checkout = checkouts.find((c) => c.id === request.params.id);
    if (!checkout) return reply.code(404).type('text/html; charset=utf-8').send('<!doctype html><title>Checkout</title><p>No such checkout.');
    return reply
      .type('text/html; charset=utf-8')
      .send(
        `<!doctype html><title>Checkout</title><h1>Top-up checkout</h1><p>The ${escapeHtml(checkout.size)} pack for the ${escapeHtml(checkout.plan)} plan.</p><p>This stand-in takes no payment.</p>`,
      );
  });
}
