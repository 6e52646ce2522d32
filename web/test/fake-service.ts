// The service as the web unit tests see it: a fetch stand-in that answers by method and path and keeps every
// request it was sent, with its JSON or form body read.
import { vi } from 'vitest';

export interface FakeServiceRequest {
  method: string;
  path: string;
  headers: Headers;
  /** The JSON body read, the FormData as sent, or null. */
  body: unknown;
  /** The request's abort signal, when it has one. */
  signal: AbortSignal | null;
}

export type FakeRoute = (request: FakeServiceRequest) => Response | Promise<Response>;

export interface FakeService {
  requests: FakeServiceRequest[];
  /** Answers "METHOD /path" from now on; a route that is not scripted answers 404. */
  route(key: string, answer: FakeRoute): void;
  /** The requests to one "METHOD /path". */
  sent(key: string): FakeServiceRequest[];
}

function readBody(body: BodyInit | null | undefined): unknown {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') {
    try {
      return JSON.parse(body) as unknown;
    } catch {
      return body;
    }
  }
  return body;
}

/** Puts a fake service in place of fetch for the rest of the test. */
export function fakeService(routes: Record<string, FakeRoute> = {}): FakeService {
  const table = new Map(Object.entries(routes));
  const requests: FakeServiceRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = new URL(typeof input === 'string' || input instanceof URL ? input : input.url);
      const request: FakeServiceRequest = {
        method: (init.method ?? 'GET').toUpperCase(),
        path: url.pathname,
        headers: new Headers(init.headers),
        body: readBody(init.body),
        signal: init.signal ?? null,
      };
      requests.push(request);
      const answer = table.get(`${request.method} ${request.path}`);
      return answer ? answer(request) : Response.json({ error: 'Not found' }, { status: 404 });
    }),
  );
  return {
    requests,
    route: (key, answer) => void table.set(key, answer),
    sent: (key) => requests.filter((r) => `${r.method} ${r.path}` === key),
  };
}
