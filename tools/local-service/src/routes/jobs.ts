// Transcription jobs: started for a stored upload, they move from "queued" through "processing" to "completed"
// (the transcript gets its text, the account's balance loses the minutes) or "failed", on the service's clock
// and the control endpoint's timings, so that tests can make them as fast or slow as they need.
import { randomUUID } from 'node:crypto';

import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';
import { isSilentRecording, looksLikeAudio } from '../silence.ts';
import type { Storage } from './storage.ts';
import type { Transcripts } from './transcripts.ts';

export const DEFAULT_QUEUED_MS = 1000;
export const DEFAULT_PROCESSING_MS = 3000;
/** The error of a job whose audio holds nothing to transcribe: an empty upload, or a recording of silence. */
export const NO_AUDIO_ERROR = 'NO_AUDIO_CAPTURED: the recording holds no audio';

type JobState = 'queued' | 'processing' | 'completed' | 'failed';

interface Job {
  id: string;
  account: string;
  /** The fixture account whose balance the job takes its minutes from. */
  accountId: string;
  transcriptId: string;
  startedAt: number;
  durationHours: number;
  /** The error the job ends with; null when it completes. */
  failWith: string | null;
  /** The recording is still being listened to for sound; the job cannot end before that is known. */
  probing: boolean;
  state: JobState;
}

export function registerJobs(app: FastifyInstance, context: ServiceContext, transcripts: Transcripts, storage: Storage): void {
  let jobs = new Map<string, Job>();
  let queuedMs = DEFAULT_QUEUED_MS;
  let processingMs = DEFAULT_PROCESSING_MS;
  let failWith: string | null = null;
  context.onReset(() => {
    jobs = new Map();
    queuedMs = DEFAULT_QUEUED_MS;
    processingMs = DEFAULT_PROCESSING_MS;
    failWith = null;
  });
  context.onControl({
    status: () => ({ jobs: { queuedMs, processingMs, failWith } }),
    check: (body) => {
      const fields = body['jobs'];
      if (fields === undefined) return null;
      if (typeof fields !== 'object' || fields === null) return 'jobs must be an object';
      const { queuedMs: queued, processingMs: processing, failWith: failure } = fields as Record<string, unknown>;
      for (const [name, value] of [['queuedMs', queued], ['processingMs', processing]] as const) {
        if (value !== undefined && (typeof value !== 'number' || !(value >= 0))) return `jobs.${name} must be a number from 0`;
      }
      if (failure !== undefined && failure !== null && typeof failure !== 'string') return 'jobs.failWith must be a text or null';
      return null;
    },
    apply: (body) => {
      const fields = (body['jobs'] ?? {}) as { queuedMs?: number; processingMs?: number; failWith?: string | null };
      queuedMs = fields.queuedMs ?? queuedMs;
      processingMs = fields.processingMs ?? processingMs;
      if (fields.failWith !== undefined) failWith = fields.failWith;
    },
  });

  /** Moves the job on to where the clock says it is; its end changes the transcript and the balance once. */
  const advance = (job: Job) => {
    if (job.state === 'completed' || job.state === 'failed') return;
    const elapsed = context.now().getTime() - job.startedAt;
    if (elapsed < queuedMs) return;
    if (elapsed < queuedMs + processingMs || job.probing) {
      job.state = 'processing';
      const record = transcriptRecord(job.transcriptId);
      // The record's own word for it, which the recordings list tells apart from a failure.
      if (record) record.status = 'transcribing';
      return;
    }
    const record = transcriptRecord(job.transcriptId);
    if (job.failWith !== null) {
      job.state = 'failed';
      if (record) Object.assign(record, { status: 'failed', error_message: job.failWith });
      return;
    }
    job.state = 'completed';
    if (record) {
      record.status = 'completed';
      record.error_code = null;
      record.transcript_text = `Local transcript of ${record.filename}.`;
      if (record.output_format === 'timestamps') {
        record.raw_transcript_with_timestamps = [{ start: 0, end: job.durationHours * 3600, text: record.transcript_text }];
      }
    }
    const balance = context.balanceOf(job.accountId);
    if (balance) {
      balance.transcription_minutes_remaining = Math.max(0, balance.transcription_minutes_remaining - job.durationHours * 60);
    }
  };
  // Reads the record without running the read hooks, which would come back here.
  let reading = false;
  const transcriptRecord = (id: string) => {
    reading = true;
    try {
      return transcripts.get(id);
    } finally {
      reading = false;
    }
  };
  transcripts.beforeRead((id) => {
    if (reading) return;
    for (const job of jobs.values()) if (job.transcriptId === id) advance(job);
  });

  app.post<{ Body: unknown }>('/api/transcribe-job', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const body = (typeof request.body === 'object' && request.body !== null ? request.body : {}) as Record<string, unknown>;
    const { transcript_id: transcriptId, r2_key: key, duration_hours: hours } = body;
    if (typeof transcriptId !== 'string' || typeof key !== 'string') {
      return reply.code(400).send({ error: 'transcript_id and r2_key are required' });
    }
    if (typeof hours !== 'number' || !(hours >= 0)) return reply.code(400).send({ error: 'duration_hours must be hours from 0' });
    const record = transcriptRecord(transcriptId);
    if (!record || record.user_id !== account.userId) return reply.code(404).send({ error: 'Transcript not found' });
    const object = storage.object(key);
    if (!object) return reply.code(400).send({ error: 'No audio is stored under r2_key' });

    const balance = context.balanceOf(account.id);
    const remaining = balance?.transcription_minutes_remaining ?? 0;
    const required = hours * 60;
    if (required > remaining) {
      return reply
        .code(403)
        .send({ error: 'Insufficient transcription time', remaining_minutes: remaining, required_minutes: required });
    }

    const job: Job = {
      id: randomUUID(),
      account: account.userId,
      accountId: account.id,
      transcriptId,
      startedAt: context.now().getTime(),
      durationHours: hours,
      failWith: object.size === 0 ? NO_AUDIO_ERROR : failWith,
      probing: false,
      state: 'queued',
    };
    jobs.set(job.id, job);
    const file = storage.objectFile(key);
    if (object.size > 0 && file !== null && looksLikeAudio(file)) {
      job.probing = true;
      void isSilentRecording(file).then((silent) => {
        job.probing = false;
        if (silent) job.failWith = NO_AUDIO_ERROR;
      });
    }
    Object.assign(record, {
      status: 'queued',
      error_code: null,
      language: typeof body['language'] === 'string' ? body['language'] : record.language,
      output_format: typeof body['output_format'] === 'string' ? body['output_format'] : record.output_format,
      enable_diarization: body['enable_diarization'] === true,
      audio_url: record.audio_url ?? `${context.origin}/${key}`,
    });
    advance(job);
    return { job_id: job.id };
  });

  app.get<{ Params: { id: string } }>('/api/job-status/:id', async (request, reply) => {
    const account = context.signedIn(request, reply);
    if (!account) return reply;
    const job = jobs.get(request.params.id);
    if (!job || job.account !== account.userId) return reply.code(404).send({ error: 'Job not found' });
    advance(job);
    return job.state === 'failed'
      ? { status: job.state, transcript_id: job.transcriptId, error: job.failWith }
      : { status: job.state, transcript_id: job.transcriptId };
  });
}
