// For the pipeline's tests: a stand-in for the service and object storage behind `fetch`, and a view whose hooks
// and services record what a run did to them.
import { vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import type { AuthStatusResult } from '../../shell/session';
import type { ToastOptions } from '../../shell/toast';
import type { LocalRecordingStatus } from '../upload';
import { defaultPipelineDeps } from './deps';
import type {
  BalanceReading,
  PipelineDeps,
  PipelineHooks,
  PipelineVariant,
  RunBalance,
  RunInput,
  RunOptions,
  TimeShortfallDialog,
} from './types';

export const STORAGE_ORIGIN = 'https://storage.test';

export interface ServiceRequest {
  method: string;
  /** The route: a path with its ids as ":id", or "storage" for object storage. */
  route: string;
  url: string;
  body: unknown;
  headers: Headers;
  signal: AbortSignal | undefined;
}

/** One scripted answer: a reply, a thrown value, or a function of the request that gives one. */
export type Answer =
  | { status?: number; body?: unknown; text?: string }
  | { throws: unknown }
  | ((request: ServiceRequest) => Answer | undefined);

// Ids the service hands out; never reused within a test file, since the outcome reports are kept per id.
let issued = 0;
const nextId = (prefix: string) => `${prefix}-${++issued}`;

const abortError = () => new DOMException('The operation was aborted.', 'AbortError');

function routeOf(method: string, url: URL): string {
  if (url.origin === STORAGE_ORIGIN) return `${method} storage`;
  const path = url.pathname.replace(/^(\/api\/(?:transcripts|job-status))\/[^/]+$/, '$1/:id');
  return `${method} ${path}`;
}

/** The service and storage, answering from a script per route and otherwise as a healthy service does. */
export class FakeService {
  readonly requests: ServiceRequest[] = [];
  private readonly script = new Map<string, Answer[]>();
  balance: RunBalance = { plan: 'kite', transcription_minutes_remaining: 600 };
  /** Fields of the transcript that the completed job leaves. */
  transcript: Record<string, unknown> = {};
  readonly fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => this.answer(input, init));

  constructor() {
    vi.stubGlobal('fetch', this.fetch);
  }

  /** The next answers of a route ("POST /api/transcripts", "PUT storage", ...), one per request. */
  on(route: string, ...answers: Answer[]): this {
    this.script.set(route, [...(this.script.get(route) ?? []), ...answers]);
    return this;
  }

  /** Every answer of a route from now on. */
  always(route: string, answer: Answer): this {
    return this.on(route, ...Array.from({ length: 1000 }, () => answer));
  }

  routes(): string[] {
    return this.requests.map((request) => request.route);
  }

  bodies(route: string): unknown[] {
    return this.requests.filter((request) => request.route === route).map((request) => request.body);
  }

  /** The upload outcomes that the service was told of, in order. */
  outcomes(): unknown[] {
    return this.bodies('PATCH /api/transcripts/:id')
      .map((body) => (body as { upload_outcome?: unknown } | null)?.upload_outcome)
      .filter((outcome) => outcome !== undefined);
  }

  private async answer(input: RequestInfo | URL, init: RequestInit): Promise<Response> {
    const url = new URL(String(input));
    const method = (init.method ?? 'GET').toUpperCase();
    let body: unknown = init.body ?? null;
    if (typeof body === 'string') {
      try {
        body = JSON.parse(body);
      } catch {
        // Kept as the text it is.
      }
    }
    const request: ServiceRequest = {
      method,
      route: routeOf(method, url),
      url: url.href,
      body,
      headers: new Headers(init.headers),
      signal: init.signal ?? undefined,
    };
    this.requests.push(request);
    if (request.signal?.aborted) throw abortError();

    let answer: Answer | undefined = this.script.get(request.route)?.shift();
    while (typeof answer === 'function') answer = answer(request);
    if (request.signal?.aborted) throw abortError();
    if (answer && 'throws' in answer) throw answer.throws;
    const reply = answer ?? this.defaultAnswer(request, url);
    const status = reply.status ?? 200;
    if (reply.text !== undefined) return new Response(reply.text, { status });
    return new Response(reply.body === undefined ? null : JSON.stringify(reply.body), {
      status,
      headers: { 'Content-Type': 'application/json' },
    });
  }

  private defaultAnswer(request: ServiceRequest, url: URL): { status?: number; body?: unknown; text?: string } {
    const body = (request.body ?? {}) as Record<string, unknown>;
    switch (request.route) {
      case 'GET /api/health':
        return { body: { status: 'ok', maintenance: false } };
      case 'GET /api/user/balance':
        return { body: this.balance };
      case 'POST /api/transcripts':
        return { status: 201, body: { id: nextId('srv') } };
      case 'PATCH /api/transcripts/:id':
        return { body: {} };
      case 'GET /api/transcripts/:id': {
        const id = url.pathname.split('/').pop();
        const created = this.bodies('POST /api/transcripts').at(-1) as Record<string, unknown> | undefined;
        return {
          body: {
            transcript: {
              id,
              filename: created?.['filename'],
              transcript_text: 'Hello there.',
              audio_url: `${STORAGE_ORIGIN}/uploads/audio.mp3`,
              duration: created?.['duration'],
              language: 'en',
              created_at: created?.['created_at'],
              raw_transcript_with_timestamps: null,
              parent_id: null,
              is_translation: false,
              status: 'completed',
              error_message: null,
              ...this.transcript,
            },
          },
        };
      }
      case 'POST /api/storage/presign': {
        const key = `uploads/${nextId('object')}.mp3`;
        return { body: { uploadUrl: `${STORAGE_ORIGIN}/put/${key}?signature=s`, key, publicUrl: `${STORAGE_ORIGIN}/${key}` } };
      }
      case 'POST /api/storage/multipart':
        switch (body['action']) {
          case 'create':
            return { body: { key: `uploads/${nextId('object')}.mp3`, uploadId: nextId('upload'), partSizeBytes: 10 * 1024 * 1024 } };
          case 'status':
            return { body: { parts: [] } };
          case 'sign':
            return {
              body: {
                urls: (body['partNumbers'] as number[]).map((n) => ({ partNumber: n, url: `${STORAGE_ORIGIN}/part/${n}` })),
              },
            };
          case 'complete':
            return { body: { key: body['key'], publicUrl: `${STORAGE_ORIGIN}/${String(body['key'])}` } };
          default:
            return { body: {} };
        }
      case 'POST /api/transcribe-job':
        return { body: { job_id: nextId('job') } };
      case 'GET /api/job-status/:id':
        return { body: { status: 'completed' } };
      case 'PUT storage':
        return { body: null };
      default:
        return { status: 404, body: { error: `no route ${request.route}` } };
    }
  }
}

export const SERVICE = SERVICE_ORIGIN;

export const SIGNED_IN: AuthStatusResult = {
  status: 'authenticated',
  data: { user: { id: 'user-kite', email: 'kite@quellary.test', name: 'Kai', image: null, plan: 'kite' } },
};

export interface ViewRecord {
  /** What the run did to the view, in order: ["stage", "uploading"], ["shortfall", {...}], ["limit"], ... */
  calls: unknown[][];
  toasts: ToastOptions[];
  map: Array<[string, LocalRecordingStatus]>;
  events: Array<[string, Record<string, unknown>]>;
  selected: unknown[];
  held: AbortController[];
}

export interface ViewOptions {
  auth?: AuthStatusResult;
  balance?: BalanceReading;
  /** What the balance load gives; the service's balance when absent. */
  refresh?: () => Promise<RunBalance | null>;
  autoOpen?: boolean;
  longFileAnswer?: boolean | (() => Promise<boolean>);
}

/** A view's hooks and the run's services, recording every call; the native calls answer from `native`. */
export function fakeView(service: FakeService, options: ViewOptions = {}) {
  const record: ViewRecord = { calls: [], toasts: [], map: [], events: [], selected: [], held: [] };
  const answer = options.longFileAnswer ?? true;
  const hooks: PipelineHooks = {
    setProcessing: (on) => record.calls.push(['processing', on]),
    setStage: (stage) => record.calls.push(['stage', stage]),
    askLongFile: () => {
      record.calls.push(['askLongFile']);
      return typeof answer === 'function' ? answer() : Promise.resolve(answer);
    },
    showTimeShortfall: (values: TimeShortfallDialog) => record.calls.push(['shortfall', values]),
    showLimit: () => record.calls.push(['limit']),
    holdAbortController: (controller) => {
      record.held.push(controller);
      record.calls.push(['hold']);
    },
    readAutoOpen: () => options.autoOpen ?? true,
    readAuth: () => options.auth ?? SIGNED_IN,
    readBalance: () => options.balance ?? { balance: service.balance, loading: false },
    refreshBalance: options.refresh ?? (async () => ({ ...service.balance })),
  };
  let uuids = 0;
  const deps: PipelineDeps = {
    stopMicRecording: vi.fn(async () => '/data/Quellary/recordings/Mic 2026-12-15.mp3'),
    convertUploadedFile: vi.fn(async () => 'talk.mp3'),
    getRecordingsDirPath: vi.fn(async () => '/data/Quellary/recordings'),
    getFileSizeMb: vi.fn(async () => 1),
    readFile: vi.fn(async () => new Uint8Array(1024)),
    joinPath: vi.fn(async (folder: string, name: string) => `${folder}/${name}`),
    toast: (toast) => record.toasts.push(toast),
    captureEvent: (event, properties) => record.events.push([event, properties]),
    addServerTranscript: vi.fn(),
    setSelectedTranscript: (transcript) => record.selected.push(transcript),
    setLocalRecordingStatus: (name, value) => record.map.push([name, value]),
    lowBalance: defaultPipelineDeps().lowBalance,
    randomUUID: () => `client-uuid-${++uuids}`,
    now: () => new Date('2026-12-15T10:00:00.000Z'),
    readStorage: (key) => localStorage.getItem(key),
  };
  return { hooks, deps, record };
}

export const OPTIONS: RunOptions = { transcriptionLanguage: 'en', outputFormat: 'timestamps', enableDiarization: true };

/** The run input of a variant with the fake view's hooks. */
export function inputOf(variant: PipelineVariant, hooks: PipelineHooks, signal?: AbortSignal): RunInput {
  switch (variant) {
    case 'desktop_mic':
      return { variant, options: OPTIONS, hooks };
    case 'desktop_live':
      return {
        variant,
        options: OPTIONS,
        hooks,
        mp3Path: '/data/Quellary/recordings/Desktop 2026-12-15.mp3',
        durationSeconds: 131,
        sizeMb: 1,
      };
    case 'desktop_upload':
      return {
        variant,
        options: OPTIONS,
        hooks,
        sourcePath: '/home/u/Videos/talk.mov',
        sourceName: 'talk.mov',
        signal: signal ?? new AbortController().signal,
      };
  }
}
