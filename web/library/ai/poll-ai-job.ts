// Waits for one AI job of the service (a summary, a translation) by asking for its status until it ends. Short
// outages and overloaded replies are ridden out for a while; the job itself is never touched.
import { apiFetch } from '../../shell/session';

/** The status reply. "completed" and "failed" end the job; any other status means it is still waiting or running. */
export interface AiJobStatus {
  status: string;
  /** Why a failed job failed. */
  error?: string;
  /** What a completed job made; its fields belong to the kind of job. */
  result?: Record<string, unknown>;
  [field: string]: unknown;
}

export const AI_POLL_INTERVAL_MS = 2000;
export const AI_POLL_RETRY_MS = 3000;
export const AI_POLL_MAX_REQUESTS = 600;
/** Failures in a row (of both kinds together) at which the polling ends. */
export const AI_POLL_MAX_FAILURES = 5;
const TRANSIENT_STATUSES = new Set([429, 502, 503, 504]);

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const isEnd = (status: unknown) => status === 'completed' || status === 'failed';

/**
 * Resolves with the job's final status record, "completed" or "failed" alike: a failed job is the caller's to
 * turn into its own failure. Rejects when the status cannot be had: another error status, five failures in a
 * row, a body that is not JSON, or more than 600 requests.
 */
export async function pollAiJobStatus(jobId: string): Promise<AiJobStatus> {
  const started = Date.now();
  const elapsedSeconds = () => (Date.now() - started) / 1000;
  let polls = 0;
  let failures = 0;
  console.log(`[ai-poll] polling job ${jobId} every ${AI_POLL_INTERVAL_MS} ms`);

  for (;;) {
    polls += 1;
    if (polls > AI_POLL_MAX_REQUESTS) {
      throw new Error(
        `AI job polling gave up after ${Math.round(elapsedSeconds())}s — server never reported completion`,
      );
    }

    let response: Response;
    try {
      response = await apiFetch(`/api/ai-job-status/${encodeURIComponent(jobId)}`);
    } catch (error) {
      failures += 1;
      console.warn(`[ai-poll] status request failed (${failures}/${AI_POLL_MAX_FAILURES}):`, error);
      if (failures >= AI_POLL_MAX_FAILURES) throw error;
      await wait(AI_POLL_RETRY_MS);
      continue;
    }

    if (!response.ok) {
      const failure = `AI job status request failed: ${response.status}`;
      if (!TRANSIENT_STATUSES.has(response.status)) throw new Error(failure);
      failures += 1;
      console.warn(`[ai-poll] ${failure} (${failures}/${AI_POLL_MAX_FAILURES})`);
      if (failures >= AI_POLL_MAX_FAILURES) throw new Error(failure);
      await wait(AI_POLL_RETRY_MS);
      continue;
    }

    failures = 0;
    const reply: unknown = await response.json();
    // A body that is not a record carries no status: it counts as a job still running.
    const record = (typeof reply === 'object' && reply !== null ? reply : {}) as AiJobStatus;
    if (polls === 1 || polls % 5 === 0) console.log(`[ai-poll] job ${jobId} is ${String(record.status)} (poll ${polls})`);
    if (isEnd(record.status)) {
      console.log(`[ai-poll] job ${jobId} ${record.status} after ${elapsedSeconds().toFixed(1)}s`);
      return record;
    }
    await wait(AI_POLL_INTERVAL_MS);
  }
}
