import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setSecretStore } from '../../platform';
import { SERVICE_ORIGIN } from '../config';
import { apiFetch } from './api';
import { clearSession, loadSession, saveSession, SESSION_EXPIRED_EVENT, USER_KEY } from './session';

const USER = { token: 'secret-token', userId: 'u1', email: 'e@x.test', name: null, image: null, plan: 'wren' };

let fetchMock: ReturnType<typeof vi.fn<(input: string, init: RequestInit) => Promise<Response>>>;
let expired: number;
const onExpired = () => expired++;

function sent(): { url: string; init: RequestInit; headers: Headers } {
  const [url, init] = fetchMock.mock.calls.at(-1) as [string, RequestInit];
  return { url, init, headers: new Headers(init.headers) };
}

beforeEach(() => {
  localStorage.clear();
  setSecretStore(createMemorySecretStore());
  fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  expired = 0;
  window.addEventListener(SESSION_EXPIRED_EVENT, onExpired);
});

afterEach(() => {
  window.removeEventListener(SESSION_EXPIRED_EVENT, onExpired);
  vi.unstubAllGlobals();
  clearSession();
});

describe('apiFetch', () => {
  it('sends a path to the service with the Bearer header and every option but credentials', async () => {
    saveSession(USER);
    const signal = new AbortController().signal;
    await apiFetch('/api/user/balance', { cache: 'no-store', credentials: 'include', method: 'GET', signal });
    const { url, init, headers } = sent();
    expect(url).toBe(`${SERVICE_ORIGIN}/api/user/balance`);
    expect(headers.get('Authorization')).toBe('Bearer secret-token');
    expect(init.cache).toBe('no-store');
    expect(init.signal).toBe(signal);
    expect('credentials' in init).toBe(false);
  });

  it.each([
    ['a plain map', { Authorization: 'Basic mine', 'X-Trace': '1' }],
    ['a list of pairs', [['Authorization', 'Basic mine'], ['X-Trace', '1']] as [string, string][]],
    ['a header set', new Headers({ Authorization: 'Basic mine', 'X-Trace': '1' })],
  ])("replaces the caller's Authorization given as %s while signed in, and keeps it while signed out", async (_form, headers) => {
    saveSession(USER);
    await apiFetch('/api/x', { headers });
    expect(sent().headers.get('Authorization')).toBe('Bearer secret-token');
    expect(sent().headers.get('X-Trace')).toBe('1');

    clearSession();
    await apiFetch('/api/x', { headers });
    expect(sent().headers.get('Authorization')).toBe('Basic mine');
  });

  it.each([
    'https://storage.example.test/upload',
    'http://127.0.0.1:4781/api/x',
    `${SERVICE_ORIGIN}.evil.test/api/x`,
  ])('never sends the token to another origin: %s', async (address) => {
    saveSession(USER);
    await apiFetch(address);
    expect(sent().url).toBe(address);
    expect(sent().headers.has('Authorization')).toBe(false);
  });

  it('sends a full address on the service origin with the token', async () => {
    saveSession(USER);
    await apiFetch(`${SERVICE_ORIGIN}/api/health`);
    expect(sent().headers.get('Authorization')).toBe('Bearer secret-token');
  });

  it("ends the session on the service's 401 and still returns the answer", async () => {
    saveSession(USER);
    fetchMock.mockResolvedValue(new Response('{"error":"expired"}', { status: 401 }));
    const response = await apiFetch('/api/user/balance');
    expect(response.status).toBe(401);
    await expect(response.json()).resolves.toEqual({ error: 'expired' });
    expect(loadSession()).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
    expect(expired).toBe(1);

    // With no session left, the next request carries no token, and its 401 still signals.
    fetchMock.mockResolvedValue(new Response('', { status: 401 }));
    await apiFetch('/api/user/balance');
    expect(sent().headers.has('Authorization')).toBe(false);
    expect(expired).toBe(2);
  });

  it("leaves the session alone on another origin's 401", async () => {
    saveSession(USER);
    fetchMock.mockResolvedValue(new Response('', { status: 401 }));
    await apiFetch('https://storage.example.test/object');
    expect(loadSession()).not.toBeNull();
    expect(expired).toBe(0);
  });

  it('rejects a network failure unchanged, without signing out', async () => {
    saveSession(USER);
    const failure = new TypeError('Failed to fetch');
    fetchMock.mockRejectedValue(failure);
    await expect(apiFetch('/api/x')).rejects.toBe(failure);
    expect(loadSession()).not.toBeNull();
    expect(expired).toBe(0);
  });
});
