// Follows one transcription job on the service until it ends, riding out short outages of the status endpoint
// and telling the caller once per stretch that the job has waited in the queue for five minutes.
import { apiFetch } from '../../shell/session';

/** The job-status reply. "completed" and "failed" end the job; "queued" waits for a worker; anything else runs. */
export interface JobStatus {
  status: string;
  /** The reason that goes with "failed". */
  error?: string;
  [field: string]: unknown;
}

export interface PollOptions {
  /** Wait between two polls, and after a tolerated failure (ms). */
  intervalMs?: number;
  signal?: AbortSignal;
  /** Called when the job has been seen "queued" for 300 s without a break. */
  onQueuedTimeout?: () => void;
}

export const DEFAULT_POLL_INTERVAL_MS = 2000;
export const QUEUED_TIMEOUT_MS = 300_000;
/** Failed polls in a row after which polling gives up. */
export const MAX_POLL_FAILURES = 5;
const TOLERATED_STATUSES = new Set([429, 502, 503, 504]);

/** True of an error with which `pollJobStatus` lost sight of the job. */
export function isPollGaveUp(value: unknown): boolean {
  return typeof value === 'object' && value !== null && (value as { pollGaveUp?: unknown }).pollGaveUp === true;
}

function giveUp(reason: unknown): never {
  const error = reason instanceof Error ? reason : new Error(String(reason));
  (error as Error & { pollGaveUp: boolean }).pollGaveUp = true;
  throw error;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Resolves with the first reply whose status is "completed" or "failed". */
export async function pollJobStatus(jobId: string, options: PollOptions = {}): Promise<JobStatus> {
  const { intervalMs = DEFAULT_POLL_INTERVAL_MS, signal, onQueuedTimeout } = options;
  let failures = 0;
  let queuedSince: number | null = null;
  let noticeFired = false;

  for (;;) {
    let response: Response;
    try {
      response = await apiFetch(`/api/job-status/${jobId}`, signal ? { signal } : {});
    } catch (error) {
      if ((error as { name?: unknown } | null)?.name === 'AbortError') throw error;
      failures += 1;
      if (failures >= MAX_POLL_FAILURES) giveUp(error);
      await wait(intervalMs);
      continue;
    }

    if (!response.ok) {
      const failure = `Job status request failed: ${response.status}`;
      if (!TOLERATED_STATUSES.has(response.status)) giveUp(failure);
      failures += 1;
      if (failures >= MAX_POLL_FAILURES) giveUp(failure);
      await wait(intervalMs);
      continue;
    }

    failures = 0;
    const reply = (await response.json()) as JobStatus;
    if (reply.status === 'completed' || reply.status === 'failed') return reply;
    if (reply.status === 'queued') {
      queuedSince ??= Date.now();
      if (!noticeFired && Date.now() - queuedSince >= QUEUED_TIMEOUT_MS) {
        noticeFired = true;
        onQueuedTimeout?.();
      }
    } else {
      queuedSince = null;
      noticeFired = false;
    }
    await wait(intervalMs);
  }
}
