// The panel's calls to the service: the generations of a transcript, a new summary job, and a question. They
// send ids, a language code and the question, never the transcript's text: the service works on what it stores.
import { apiFetch, withSessionHeld } from '../../shell/session';
import { generationFromJobResult, generationOf, type AiGeneration, type ConversationEntry } from './generations';
import { pollAiJobStatus, type AiJobStatus } from './poll-ai-job';

export interface AiRequestServices {
  request(path: string, init?: RequestInit): Promise<Response>;
  pollAiJobStatus(jobId: string): Promise<AiJobStatus>;
}

export const DEFAULT_AI_SERVICES: AiRequestServices = { request: apiFetch, pollAiJobStatus };

const postJson = (services: AiRequestServices, path: string, body: unknown) =>
  services.request(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

const errorText = (body: unknown): string | null => {
  const error = (body as { error?: unknown } | null)?.error;
  return typeof error === 'string' && error ? error : null;
};

/** The transcript's generations as the service keeps them; a failure is logged and gives an empty list. */
export async function loadGenerations(
  transcriptId: string,
  services: AiRequestServices = DEFAULT_AI_SERVICES,
): Promise<AiGeneration[]> {
  try {
    const response = await services.request(`/api/transcripts/${encodeURIComponent(transcriptId)}/ai-generations`);
    if (!response.ok) {
      console.error(`[ai-panel] loading the generations failed: ${response.status}`);
      return [];
    }
    const body = (await response.json()) as { ai_generations?: unknown } | null;
    return Array.isArray(body?.ai_generations) ? body.ai_generations.map(generationOf) : [];
  } catch (error) {
    console.error('[ai-panel] loading the generations failed:', error);
    return [];
  }
}

/** The service found the transcript too short to summarise. */
export const TOO_SHORT = 'too_short';

/**
 * Starts a summary job and waits for it: the new generation, or "too_short"; every other failure throws. The
 * job holds the session it started with, so that another account's sign-in waits for it.
 */
export function createSummary(
  transcriptId: string,
  language: string,
  services: AiRequestServices = DEFAULT_AI_SERVICES,
): Promise<AiGeneration | typeof TOO_SHORT> {
  return withSessionHeld(() => runSummaryJob(transcriptId, language, services));
}

async function runSummaryJob(transcriptId: string, language: string, services: AiRequestServices): Promise<AiGeneration | typeof TOO_SHORT> {
  const response = await postJson(services, '/api/summarize-job', { transcript_id: transcriptId, language });
  const body = (await response.json()) as { too_short?: unknown; job_id?: unknown } | null;
  if (!response.ok) {
    if (body?.too_short === true) return TOO_SHORT;
    throw new Error(errorText(body) ?? 'Failed to generate AI features');
  }
  const jobId = body?.job_id;
  if (typeof jobId !== 'string' || !jobId) throw new Error('Failed to generate AI features: invalid server response');
  const job = await services.pollAiJobStatus(jobId);
  if (job.status === 'failed') throw new Error(errorText(job) ?? 'Failed to generate AI features');
  return generationFromJobResult(job.result, language);
}

/** Asks one question about a generation; the entry for its conversation, or a failure. */
export async function askQuestion(
  request: { transcriptId: string; generationId: string; question: string; language: string },
  services: AiRequestServices = DEFAULT_AI_SERVICES,
): Promise<ConversationEntry> {
  const response = await postJson(services, '/api/ai/chat', {
    transcript_id: request.transcriptId,
    generation_id: request.generationId,
    question: request.question,
    language: request.language,
  });
  const body = (await response.json()) as { answer?: unknown } | null;
  if (!response.ok) throw new Error(errorText(body) ?? 'Failed to get answer');
  return {
    id: crypto.randomUUID(),
    question: request.question,
    answer: typeof body?.answer === 'string' ? body.answer : '',
    created_at: new Date().toISOString(),
  };
}
