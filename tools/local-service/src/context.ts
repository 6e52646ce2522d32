// What every route module of the service shares: the clock, the request log, the signed-in check, and a way to
// take part in the control endpoint's reset.
import type { FastifyReply, FastifyRequest } from 'fastify';

import { accountOfToken, type Account, type Balance } from './fixtures.ts';

/** One request as the control endpoint reports it; the Authorization header is reduced to its account. */
export interface LoggedRequest {
  method: string;
  path: string;
  account: string | null;
  body: unknown;
  /** The kind of the scripted fault that answered it instead of the route (its body is then not read). */
  fault?: string;
}

export const DEFAULT_ORIGIN = 'http://127.0.0.1:4780';

export interface ServiceContext {
  now: () => Date;
  /** The origin the service listens on, for the addresses it hands out; main.ts sets it once it listens. */
  origin: string;
  log: LoggedRequest[];
  /** Set by the control endpoint: every signed-in endpoint answers 401. */
  force401: boolean;
  /** How the service was started; main.ts sets these before it listens, a reset goes back to them. */
  startOptions: StartOptions;
  /** The account of the request's Bearer token; a missing or unknown token (or a forced expiry) answers 401. */
  signedIn(request: FastifyRequest, reply: FastifyReply): Account | null;
  /** The live balance of a fixture account, by its id (the account module keeps them); jobs take their minutes from it. */
  balanceOf(accountId: string): Balance | undefined;
  /** Registers a module's reset, run by `POST /__control/reset` in registration order. */
  onReset(reset: () => void): void;
  resetAll(): void;
  /**
   * Registers a module's part of `GET` and `PATCH /__control`: `status` adds its fields to the answer, `patch`
   * takes the request body and answers a text when it refuses it (checked by every module before any applies).
   */
  onControl(part: ControlPart): void;
  controlParts: ControlPart[];
}

export interface StartOptions {
  /** What the sign-in page does: "pick" shows the fixture accounts to choose from, an account id signs in at once. */
  signIn: string;
}

export interface ControlPart {
  status(): Record<string, unknown>;
  check(body: Record<string, unknown>): string | null;
  apply(body: Record<string, unknown>): void;
}

export function bearer(request: FastifyRequest): string | null {
  const header = request.headers.authorization ?? '';
  return header.startsWith('Bearer ') ? header.slice('Bearer '.length) : null;
}

export function createContext(now: () => Date): ServiceContext {
  const resets: Array<() => void> = [];
  const context: ServiceContext = {
    now,
    origin: DEFAULT_ORIGIN,
    log: [],
    force401: false,
    balanceOf: () => undefined,
    startOptions: { signIn: 'plover' },
    signedIn(request, reply) {
      const account = accountOfToken(bearer(request) ?? '');
      if (!account || context.force401) {
        void reply.code(401).send({ error: 'Unauthorized' });
        return null;
      }
      return account;
    },
    onReset(reset) {
      resets.push(reset);
    },
    controlParts: [],
    onControl(part) {
      context.controlParts.push(part);
    },
    resetAll() {
      context.log.length = 0;
      context.force401 = false;
      for (const reset of resets) reset();
    },
  };
  return context;
}
