import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setSecretStore, type SecretStore } from '../../platform';
import { authHeaders, clearSession, loadSession, restoreSession, saveSession, TOKEN_KEY, USER_KEY, type SessionUser } from './session';

const USER: SessionUser = {
  token: 'tok-1',
  userId: 'u1',
  email: 'ada@example.test',
  name: null,
  image: null,
  plan: 'plover',
};

let secrets: SecretStore;

async function startWith(token: string | null, storedUser: string | null): Promise<void> {
  secrets = createMemorySecretStore(token === null ? {} : { [TOKEN_KEY]: token });
  setSecretStore(secrets);
  if (storedUser === null) localStorage.removeItem(USER_KEY);
  else localStorage.setItem(USER_KEY, storedUser);
  await restoreSession();
}

beforeEach(() => localStorage.clear());
afterEach(() => clearSession());

describe('loadSession', () => {
  it.each([
    ['a token without a user', 'tok', null],
    ['a user without a token', null, JSON.stringify({ userId: 'u1', email: 'e' })],
    ['an empty token', '', JSON.stringify({ userId: 'u1', email: 'e' })],
    ['an empty user', 'tok', ''],
    ['a user that is not JSON', 'tok', '{userId:'],
    ['a user that is JSON null', 'tok', 'null'],
    ['a user that is a number', 'tok', '5'],
    ['a user that is a text', 'tok', '"u1"'],
    ['a user that is a list', 'tok', '[]'],
  ])('gives no session for %s', async (_case, token, storedUser) => {
    await startWith(token, storedUser);
    expect(loadSession()).toBeNull();
    expect(authHeaders()).toEqual({});
  });

  it('leaves an unreadable user in storage as it is', async () => {
    await startWith('tok', '{broken');
    loadSession();
    expect(localStorage.getItem(USER_KEY)).toBe('{broken');
  });

  it('takes the token from the secret store over one inside the stored user', async () => {
    await startWith('from-store', JSON.stringify({ token: 'stale', userId: 'u1', email: 'e', name: 'N', image: null, plan: 'kite' }));
    expect(loadSession()).toEqual({ token: 'from-store', userId: 'u1', email: 'e', name: 'N', image: null, plan: 'kite' });
    expect(authHeaders()).toEqual({ Authorization: 'Bearer from-store' });
  });

  it('reads the stored user afresh on every call', async () => {
    await startWith('tok', JSON.stringify({ userId: 'u1', email: 'e' }));
    localStorage.setItem(USER_KEY, JSON.stringify({ userId: 'u2', email: 'e2' }));
    expect(loadSession()?.userId).toBe('u2');
  });
});

describe('saveSession and clearSession', () => {
  it('keep the token in the secret store and the rest, in field order, in local storage', async () => {
    await startWith(null, null);
    saveSession({ ...USER, name: 'Ada' });
    expect(localStorage.getItem(USER_KEY)).toBe(
      '{"userId":"u1","email":"ada@example.test","name":"Ada","image":null,"plan":"plover"}',
    );
    expect(JSON.stringify({ ...localStorage })).not.toContain('tok-1');
    await expect(secrets.get(TOKEN_KEY)).resolves.toBe('tok-1');
    expect(loadSession()).toEqual({ ...USER, name: 'Ada' });

    clearSession();
    expect(loadSession()).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
    await expect(secrets.get(TOKEN_KEY)).resolves.toBeNull();
  });

  it('survive a restart through the secret store', async () => {
    await startWith(null, null);
    saveSession(USER);
    await vi.waitFor(async () => expect(await secrets.get(TOKEN_KEY)).toBe('tok-1'));
    // A new page: fresh modules, the same secret store and local storage.
    vi.resetModules();
    const platform = await import('../../platform');
    const restarted = await import('./session');
    platform.setSecretStore(secrets);
    expect(restarted.loadSession()).toBeNull();
    await restarted.restoreSession();
    expect(restarted.loadSession()).toEqual(USER);
  });

  it('are not undone by a start-up read that answers late', async () => {
    let answer: (value: string | null) => void = () => {};
    setSecretStore({ ...createMemorySecretStore(), get: () => new Promise((resolve) => (answer = resolve)) });
    const restoring = restoreSession();
    saveSession(USER);
    answer(null);
    await restoring;
    expect(loadSession()).toEqual(USER);
  });

  it('log a secret store failure without the token', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    setSecretStore({ get: async () => null, set: () => Promise.reject('no keyring'), delete: async () => {} });
    saveSession(USER);
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    expect(JSON.stringify(warn.mock.calls)).toContain('no keyring');
    expect(JSON.stringify(warn.mock.calls)).not.toContain('tok-1');
    // The session still holds for this run.
    expect(loadSession()?.token).toBe('tok-1');
  });
});

describe('restoreSession with a secret store that does not answer', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('starts signed out after the wait, says so, and leaves the stored session to the next run', async () => {
    vi.useFakeTimers();
    // A fresh page: nothing of this run is known yet.
    vi.resetModules();
    const platform = await import('../../platform');
    const session = await import('./session');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const calls: string[] = [];
    let answer: (value: string | null) => void = () => {};
    platform.setSecretStore({
      get: (key) => {
        calls.push(`get ${key}`);
        return new Promise((resolve) => (answer = resolve));
      },
      set: async (key) => {
        calls.push(`set ${key}`);
      },
      delete: async (key) => {
        calls.push(`delete ${key}`);
      },
    });
    const storedUser = JSON.stringify({ userId: 'u1', email: 'e' });
    localStorage.setItem(USER_KEY, storedUser);

    let restored = false;
    void session.restoreSession().then(() => (restored = true));
    await vi.advanceTimersByTimeAsync(session.SECRET_STORE_WAIT_MS);
    expect(restored).toBe(true);
    expect(session.loadSession()).toBeNull();
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('[auth] the secret store did not answer'));

    // An answer after the wait signs nobody in for this run, and a sign-out (a 401 answer) touches nothing.
    answer('tok-late');
    await vi.advanceTimersByTimeAsync(0);
    expect(session.loadSession()).toBeNull();
    session.clearSession();
    expect(localStorage.getItem(USER_KEY)).toBe(storedUser);
    expect(calls).toEqual([`get ${TOKEN_KEY}`]);
    expect(JSON.stringify(warn.mock.calls)).not.toContain('tok-late');

    // A sign-in of this run is kept as ever, and its sign-out removes it.
    session.saveSession(USER);
    expect(session.loadSession()).toEqual(USER);
    session.clearSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([`get ${TOKEN_KEY}`, `set ${TOKEN_KEY}`, `delete ${TOKEN_KEY}`]);
    expect(localStorage.getItem(USER_KEY)).toBeNull();
  });
});
