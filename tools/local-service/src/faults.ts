// The fault script: the control endpoint can make the next N requests of one route fail in a chosen way, so that
// every failure path of the page can be driven end to end against a real HTTP peer.
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';

import { bearer, type ServiceContext } from './context.ts';
import { accountOfToken } from './fixtures.ts';

export type FaultAction =
  /** Answer this status (with `body` as JSON, or `{"error":"Injected fault"}`). */
  | { kind: 'status'; status: number; body?: unknown }
  /** Close the connection without an answer; with `afterBytes`, once that much of the body has arrived. */
  | { kind: 'drop'; afterBytes?: number }
  /** Wait, then answer as usual. */
  | { kind: 'delay'; ms: number }
  /** Answer 200 with a body that is not JSON. */
  | { kind: 'not-json' };

export interface Fault {
  /** The HTTP method, or `*` for any. */
  method: string;
  /**
   * The route as it is registered (`/api/transcripts/:id`), or a concrete path (`/api/transcripts/t1`); a
   * route with a trailing `*` matches every path that starts with what comes before it.
   */
  route: string;
  /** How many requests still get the fault; it is gone at 0. */
  remaining: number;
  action: FaultAction;
}

function parseAction(value: unknown): FaultAction | string {
  if (typeof value !== 'object' || value === null) return 'action must be an object';
  const action = value as Record<string, unknown>;
  switch (action['kind']) {
    case 'status': {
      const status = action['status'];
      if (typeof status !== 'number' || !Number.isInteger(status) || status < 200 || status > 599) {
        return 'status must be an integer from 200 to 599';
      }
      return { kind: 'status', status, body: action['body'] };
    }
    case 'drop': {
      const afterBytes = action['afterBytes'];
      if (afterBytes === undefined) return { kind: 'drop' };
      if (typeof afterBytes !== 'number' || !Number.isSafeInteger(afterBytes) || afterBytes < 0) {
        return 'afterBytes must be a whole number from 0';
      }
      return { kind: 'drop', afterBytes };
    }
    case 'delay': {
      const ms = action['ms'];
      if (typeof ms !== 'number' || !(ms >= 0) || ms > 600_000) return 'ms must be a number from 0 to 600000';
      return { kind: 'delay', ms };
    }
    case 'not-json':
      return { kind: 'not-json' };
    default:
      return 'kind must be one of status, drop, delay, not-json';
  }
}

/** Reads one fault of a control request; a text is the reason it was refused. */
export function parseFault(value: unknown): Fault | string {
  if (typeof value !== 'object' || value === null) return 'a fault must be an object';
  const fault = value as Record<string, unknown>;
  const method = typeof fault['method'] === 'string' ? fault['method'].toUpperCase() : '*';
  const route = fault['route'];
  if (typeof route !== 'string' || !route.startsWith('/')) return 'route must be a path that starts with /';
  const times = fault['times'] ?? 1;
  if (typeof times !== 'number' || !Number.isInteger(times) || times < 1) return 'times must be a positive integer';
  const action = parseAction(fault['action']);
  if (typeof action === 'string') return action;
  return { method, route, remaining: times, action };
}

/** Resolves once that many bytes of the request's body have arrived, or the body has ended first. */
function bodyArrived(request: FastifyRequest, bytes: number): Promise<void> {
  return new Promise((resolve) => {
    let arrived = 0;
    const stream = request.raw;
    const done = () => {
      stream.off('data', onData);
      stream.pause();
      resolve();
    };
    const onData = (chunk: Buffer) => {
      arrived += chunk.length;
      if (arrived >= bytes) done();
    };
    stream.on('data', onData);
    stream.once('end', done);
    stream.once('close', done);
  });
}

function matches(fault: Fault, request: FastifyRequest): boolean {
  if (fault.method !== '*' && fault.method !== request.method) return false;
  const path = request.url.split('?')[0] ?? request.url;
  if (fault.route.endsWith('*')) return path.startsWith(fault.route.slice(0, -1));
  return fault.route === path || fault.route === request.routeOptions.url;
}

/**
 * Installs the fault hook and its control routes:
 * `POST /__control/faults` (one fault or a list) adds, `GET` lists what is left, `DELETE` clears them all.
 */
export function registerFaults(app: FastifyInstance, context: ServiceContext): void {
  let faults: Fault[] = [];
  context.onReset(() => {
    faults = [];
  });

  app.addHook('onRequest', async (request: FastifyRequest, reply: FastifyReply) => {
    if (request.method === 'OPTIONS' || request.url.startsWith('/__control')) return;
    const fault = faults.find((candidate) => matches(candidate, request));
    if (!fault) return;
    fault.remaining -= 1;
    if (fault.remaining <= 0) faults = faults.filter((candidate) => candidate !== fault);
    const action = fault.action;
    context.log.push({
      method: request.method,
      path: request.url.split('?')[0] ?? request.url,
      account: accountOfToken(bearer(request) ?? '')?.userId ?? null,
      body: null,
      fault: action.kind,
    });
    switch (action.kind) {
      case 'delay':
        await new Promise((resolve) => setTimeout(resolve, action.ms));
        return;
      case 'drop':
        if (action.afterBytes) await bodyArrived(request, action.afterBytes);
        request.raw.socket.destroy();
        return reply.hijack();
      case 'not-json':
        return reply.code(200).type('text/html; charset=utf-8').send('<!doctype html><title>Bad gateway</title><p>Upstream error</p>');
      case 'status':
        return reply.code(action.status).send(action.body ?? { error: 'Injected fault' });
    }
  });

  app.get('/__control/faults', async () => faults);
  app.delete('/__control/faults', async () => {
    faults = [];
    return { ok: true };
  });
  app.post<{ Body: unknown }>('/__control/faults', async (request, reply) => {
    const items = Array.isArray(request.body) ? request.body : [request.body];
    const parsed: Fault[] = [];
    for (const item of items) {
      const fault = parseFault(item);
      if (typeof fault === 'string') return reply.code(400).send({ error: fault });
      parsed.push(fault);
    }
    faults.push(...parsed);
    return faults;
  });
}
