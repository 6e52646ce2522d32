// AI jobs (summaries, translations): started by their own routes, they move from "queued" through "running" to
// "completed" with a result, or "failed" with an error, on the service's clock and the control endpoint's timings.
// The status of every kind is read at GET /api/ai-job-status/<id>.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

export const DEFAULT_AI_QUEUED_MS = 300;
export const DEFAULT_AI_RUNNING_MS = 1200;
/** Credits that one summary, answer or translation takes. */
export const DEFAULT_AI_COST = 1;

type AiJobState = 'queued' | 'running' | 'completed' | 'failed';

/** What a job makes when it ends: its result (with the work done on the service's records), or a failure. */
export type AiJobOutcome = { result: Record<string, unknown> } | { error: string };

interface AiJob {
  id: string;
  account: string;
  startedAt: number;
  state: AiJobState;
  finish: () => AiJobOutcome;
  result?: Record<string, unknown>;
  error?: string;
}

export interface AiJobs {
  /** Starts a job of the account; `finish` runs once, when the clock says the job is done. */
  start(account: string, finish: () => AiJobOutcome): string;
  /** The credits one AI request takes. */
  cost(): number;
}

export function registerAiJobs(app: FastifyInstance, context: ServiceContext): AiJobs {
  let jobs = new Map<string, AiJob>();
  let queuedMs = DEFAULT_AI_QUEUED_MS;
  let runningMs = DEFAULT_AI_RUNNING_MS;
  let failWith: string | null = null;
  let cost = DEFAULT_AI_COST;
  context.onReset(() => {
    jobs = new Map();
    queuedMs = DEFAULT_AI_QUEUED_MS;
    runningMs = DEFAULT_AI_RUNNING_MS;
    failWith = null;
    cost = DEFAULT_AI_COST;
  });
  context.onControl({
    status: () => ({ aiJobs: { queuedMs, runningMs, failWith, cost } }),
    check: (body) => {
      const fields = body['aiJobs'];
      if (fields === undefined) return null;
      if (typeof fields !== 'object' || fields === null) return 'aiJobs must be an object';
      const { queuedMs: queued, runningMs: running, failWith: failure, cost: price } = fields as Record<string, unknown>;
      for (const [name, value] of [['queuedMs', queued], ['runningMs', running], ['cost', price]] as const) {
        if (value !== undefined && (typeof value !== 'number' || !(value >= 0))) return `aiJobs.${name} must be a number from 0`;
      }
      if (failure !== undefined && failure !== null && typeof failure !== 'string') return 'aiJobs.failWith must be a text or null';
      return null;
    },
    apply: (body) => {
      const fields = (body['aiJobs'] ?? {}) as { queuedMs?: number; runningMs?: number; failWith?: string | null; cost?: number };
      queuedMs = fields.queuedMs ?? queuedMs;
      cost = fields.cost ?? cost;
      runningMs = fields.runningMs ?? runningMs;
      if (fields.failWith !== undefined) failWith = fields.failWith;
    },
  });

  const advance = (job: AiJob) => {
    if (job.state === 'completed' || job.state === 'failed') return;
    const elapsed = context.now().getTime() - job.startedAt;
    if (elapsed < queuedMs) return;
    if (elapsed < queuedMs + runningMs) {
      job.state = 'running';
      return;
    }
    const outcome: AiJobOutcome = failWith !== null ? { error: failWith } : job.finish();
    if ('error' in outcome) {
      job.state = 'failed';
      job.error = outcome.error;
    } else {
      job.state = 'completed';
      job.result = outcome.result;
    }
  };

  app.get<{ Params: { id: string } }>('/api/ai-job-status/:id', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const job = jobs.get(request.params.id);
    if (!job || job.account !== account.userId) return reply.code(404).send({ error: 'Job not found' });
    advance(job);
    if (job.state === 'completed') return { status: job.state, result: job.result };
    if (job.state === 'failed') return { status: job.state, error: job.error };
    return { status: job.state };
  });

  return {
    start(account, finish) {
      const job: AiJob = { id: randomUUID(), account, startedAt: context.now().getTime(), state: 'queued', finish };
      jobs.set(job.id, job);
      advance(job);
      return job.id;
    },
    cost: () => cost,
  };
}

/** The text of the refusal when an account has no AI credits left. */
export const NO_CREDITS_ERROR = 'Insufficient AI credits: top up to continue';

/** Whether the plan's account has a credit left; the AI routes refuse with 402 otherwise. */
export function hasCredits(context: ServiceContext, plan: string): boolean {
  return (context.balanceOf(plan)?.ai_credits_remaining ?? 0) > 0;
}

/** Takes the price of one AI request from the plan's balance, never below 0. */
export function spendCredits(context: ServiceContext, plan: string, credits: number): void {
  const balance = context.balanceOf(plan);
  if (balance) balance.ai_credits_remaining = Math.max(0, balance.ai_credits_remaining - credits);
}
