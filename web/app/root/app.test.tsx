import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useEffect } from 'react';
import { renderToString } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setHostBridge, setSecretStore } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { SERVICE_ORIGIN } from '../../shell/config';
import { clearSession, loadSession, saveSession, SESSION_EXPIRED_EVENT, withSessionHeld, type SessionUser } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { currentToasts, dismissToast } from '../../shell/toast/toast-store';
import { App } from './app';

// The signed-in screen stands in as a probe: who it shows, and how often it was mounted; it can fail to start,
// as a screen whose code cannot be loaded does.
const signedIn = vi.hoisted(() => ({ mounts: 0, broken: false }));
vi.mock('./signed-in-screen', () => ({
  default: function SignedInProbe({ user }: { user: { email: string } }) {
    if (signedIn.broken) throw new TypeError('Importing a module script failed.');
    useEffect(() => void signedIn.mounts++, []);
    return <p data-testid="signed-in">{user.email}</p>;
  },
}));
const reloads = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../shell/account/menu/reload-page', () => ({ reloadPage: () => void reloads.count++ }));

const ADA: SessionUser = { token: 'tok-ada', userId: 'u-ada', email: 'ada@example.test', name: 'Ada', image: null, plan: 'kite' };
const BOB = { token: 'tok-bob', userId: 'u-bob', email: 'bob@example.test' };
const query = (user: { token: string; userId: string; email: string }) =>
  `session_token=${user.token}&user_id=${user.userId}&email=${encodeURIComponent(user.email)}`;
const link = (user: { token: string; userId: string; email: string }) => `quellary://auth?${query(user)}`;

let host: FakeHost;
// What the health endpoint answers next: a body and status, or a network failure.
let health: { body: string; status: number } | 'down';
let log: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setSecretStore(createMemorySecretStore());
  clearSession();
  signedIn.mounts = 0;
  signedIn.broken = false;
  reloads.count = 0;
  health = { body: '{"status":"ok","maintenance":false}', status: 200 };
  host = createFakeHost({ answers: { 'plugin:updater|check': { value: null }, 'plugin:window|is_maximized': { value: false } } });
  setHostBridge(host);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      if (url !== `${SERVICE_ORIGIN}/api/health`) throw new Error(`unexpected request to ${url}`);
      if (health === 'down') throw new TypeError('Failed to fetch');
      return new Response(health.body, { status: health.status });
    }),
  );
  useTranscriptStore.setState({
    fileQueueCount: 0,
    isTranscribing: false,
    selectedTranscript: null,
    recordings: [],
    isOffline: false,
    translatingIds: new Set(),
  });
  act(() => dismissToast());
  act(() => vi.advanceTimersByTime(60_000));
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHostBridge(null);
  clearSession();
});

const flush = () => act(async () => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

async function mount({ strict = false } = {}) {
  const view = render(strict ? <StrictMode><App /></StrictMode> : <App />);
  for (let i = 0; i < 3; i++) await flush();
  return view;
}

type Screen = 'maintenance' | 'signed in' | 'sign-in';
function shownScreen(): Screen | null {
  if (screen.queryByText('Under maintenance')) return 'maintenance';
  if (screen.queryByTestId('signed-in')) return 'signed in';
  if (screen.queryByText('Log in to desktop client')) return 'sign-in';
  return null;
}
const signedInAs = () => screen.queryByTestId('signed-in')?.textContent ?? null;
const button = () => screen.getByRole('button', { name: /Continue to sign in|Opening browser|Waiting for sign in/ });
const clickSignIn = async () => {
  fireEvent.click(button());
  await flush();
};
const emit = async (event: string, payload: unknown) => {
  act(() => host.emit(event, payload));
  await flush();
};
const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd);

describe('the screen', () => {
  it('is the loading screen on the first render, before the stored session is read', () => {
    saveSession(ADA);
    expect(renderToString(<App />)).toContain('aria-label="Loading"');
  });

  it.each<[string, SessionUser | null, { body: string; status: number } | 'down', Screen]>([
    ['nobody stored', null, { body: '{"maintenance":false}', status: 200 }, 'sign-in'],
    ['a stored session', ADA, { body: '{"maintenance":false}', status: 200 }, 'signed in'],
    ['maintenance while signed in', ADA, { body: '{"maintenance":true}', status: 200 }, 'maintenance'],
    ['maintenance while signed out', null, { body: '{"maintenance":1}', status: 200 }, 'maintenance'],
    ['maintenance with an error status', ADA, { body: '{"maintenance":"yes"}', status: 503 }, 'maintenance'],
    ['an answer without the flag', ADA, { body: '{"status":"ok"}', status: 200 }, 'signed in'],
    ['an answer that is not JSON', ADA, { body: '<html>', status: 502 }, 'signed in'],
    ['no answer at all', ADA, 'down', 'signed in'],
  ])('with %s', async (_case, stored, answer, expected) => {
    if (stored) saveSession(stored);
    health = answer;
    await mount();
    expect(shownScreen()).toBe(expected);
  });

  it('signs in from storage without asking the service anything but its health', async () => {
    saveSession(ADA);
    await mount();
    expect(signedInAs()).toBe('ada@example.test');
    expect(vi.mocked(fetch).mock.calls.map(([url]) => url)).toEqual([`${SERVICE_ORIGIN}/api/health`]);
  });

  it('goes to maintenance and back every 30 s of probing, mounting the signed-in views afresh for the same user', async () => {
    saveSession(ADA);
    await mount();
    health = { body: '{"maintenance":true}', status: 200 };
    await advance(30_000);
    expect(shownScreen()).toBe('maintenance');
    // A failed probe changes nothing.
    health = 'down';
    await advance(30_000);
    expect(shownScreen()).toBe('maintenance');
    health = { body: '{"maintenance":false}', status: 200 };
    await advance(30_000);
    for (let i = 0; i < 3; i++) await flush();
    expect(signedInAs()).toBe('ada@example.test');
    expect(signedIn.mounts).toBe(2);
  });

  it('asks the host to close the splash 800 ms after every mount, even when unmounted meanwhile', async () => {
    const view = await mount();
    await advance(799);
    expect(calls('close_splashscreen')).toHaveLength(0);
    view.unmount();
    await advance(1);
    expect(calls('close_splashscreen')).toHaveLength(1);
    await mount();
    await advance(800);
    expect(calls('close_splashscreen')).toHaveLength(2);
  });

  it('goes on when the splash cannot be closed, noting why', async () => {
    host.answer('close_splashscreen', { error: 'no such window' });
    await mount();
    await advance(800);
    expect(console.warn).toHaveBeenCalledWith('[shell] close_splashscreen failed:', 'no such window');
    expect(shownScreen()).toBe('sign-in');
  });

  it('checks for updates at mount and every 6 hours', async () => {
    await mount();
    expect(calls('plugin:updater|check')).toHaveLength(1);
    await advance(21_600_000);
    expect(calls('plugin:updater|check')).toHaveLength(2);
  });
});

describe('signing in', () => {
  it('opens the browser, waits, and times out after 600 s; a new attempt opens a new port', async () => {
    let opened: () => void = () => {};
    host.answer('open_in_browser', () => new Promise<null>((resolve) => (opened = () => resolve(null))));
    await mount();
    expect(screen.getByText('Your browser will open to sign in')).toBeTruthy();
    await clickSignIn();
    expect(button().textContent).toBe('Opening browser...');
    expect(button()).toHaveProperty('disabled', true);
    expect(screen.getByText('Your browser will open to sign in')).toBeTruthy();
    fireEvent.click(button());
    expect(calls('start_auth_server')).toHaveLength(1);

    opened();
    await flush();
    expect(button().textContent).toBe('Waiting for sign in...');
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeTruthy();
    expect(screen.queryByText('Your browser will open to sign in')).toBeNull();
    expect(calls('open_in_browser')[0]?.args).toEqual({ url: `${SERVICE_ORIGIN}/desktop-callback?port=47000` });

    await advance(599_999);
    expect(screen.queryByRole('alert')).toBeNull();
    await advance(1);
    expect(screen.getByRole('alert').textContent).toBe('Sign in timed out. Please try again.');
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    expect(screen.queryByText('Your browser will open to sign in')).toBeNull();

    host.answer('open_in_browser', { value: null });
    await clickSignIn();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(calls('open_in_browser')[1]?.args).toEqual({ url: `${SERVICE_ORIGIN}/desktop-callback?port=47001` });
  });

  it('ends with the host’s text when the browser cannot be opened', async () => {
    host.answer('open_in_browser', { error: 'Only http(s) URLs are allowed' });
    await mount();
    await clickSignIn();
    expect(screen.getByRole('alert').textContent).toBe('Failed to open browser: Only http(s) URLs are allowed');
    expect(button()).toHaveProperty('disabled', false);
    expect(console.error).toHaveBeenCalledWith('Failed to open browser:', 'Only http(s) URLs are allowed');
    await advance(600_000);
    expect(screen.getByRole('alert').textContent).toBe('Failed to open browser: Only http(s) URLs are allowed');
  });

  it('signs in through the callback server, logging the road but never the token', async () => {
    await mount();
    expect(log).toHaveBeenCalledWith('[auth] HTTP callback listener registered');
    await clickSignIn();
    await emit('desktop-auth-callback', `${query(ADA)}&name=Ada&plan=kite`);
    expect(signedInAs()).toBe('ada@example.test');
    expect(loadSession()).toEqual(ADA);
    expect(log).toHaveBeenCalledWith('[auth] received callback');
    expect(log).toHaveBeenCalledWith('[auth] session set:', 'ada@example.test');
    expect(JSON.stringify(log.mock.calls)).not.toContain('tok-ada');
    // The sign-in time-out was cleared with the attempt.
    await advance(600_000);
    expect(signedInAs()).toBe('ada@example.test');
  });

  it('ends the attempt on a callback that lacks a required value', async () => {
    await mount();
    await clickSignIn();
    await emit('desktop-auth-callback', 'session_token=t&email=e');
    expect(console.warn).toHaveBeenCalledWith('[auth] callback parsing failed, invalid payload');
    expect(screen.getByRole('alert').textContent).toBe('Sign in failed. Please try again.');
    expect(button().textContent).toBe('Continue to sign in');
  });

  it('ignores an attempt that was superseded while the browser was being opened', async () => {
    const opening: Array<() => void> = [];
    host.answer('open_in_browser', () => new Promise<null>((resolve) => opening.push(() => resolve(null))));
    await mount();
    await clickSignIn();
    await emit('desktop-auth-callback', 'bad=1');
    await clickSignIn();
    opening[0]?.();
    await flush();
    expect(button().textContent).toBe('Opening browser...');
    await emit('desktop-auth-callback', query(ADA));
    opening[1]?.();
    await flush();
    expect(signedInAs()).toBe('ada@example.test');
    // Neither late answer started a time-out or turned the screen back.
    await advance(600_000);
    expect(signedInAs()).toBe('ada@example.test');
  });

  it('registers each road once under strict mode’s double mount', async () => {
    await mount({ strict: true });
    await clickSignIn();
    await emit('desktop-auth-callback', query(ADA));
    expect(log.mock.calls.filter(([line]: unknown[]) => line === '[auth] received callback')).toHaveLength(1);
    expect(log.mock.calls.filter(([line]: unknown[]) => line === '[auth] HTTP callback listener registered')).toHaveLength(1);
  });
});

describe('a sign-in link', () => {
  type Road = 'a second start' | 'the link scheme';
  const deliver = (road: Road, links: string[]) =>
    road === 'a second start'
      ? Promise.all(links.map((l) => emit('single-instance-deep-link', l)))
      : emit('deep-link://new-url', links);

  it.each<[string, Road, (() => Promise<unknown>) | null, boolean]>([
    ['is accepted while the browser sign-in waits', 'a second start', null, true],
    ['is accepted while the browser sign-in waits', 'the link scheme', null, true],
    ['is accepted after Cancel', 'a second start', async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })), true],
    ['is accepted after Cancel', 'the link scheme', async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })), true],
    ['is ignored 600 s after the click', 'a second start', () => advance(600_000), false],
    ['is ignored 600 s after the click', 'the link scheme', () => advance(600_000), false],
  ])('%s, by %s', async (_case, road, between, accepted) => {
    await mount();
    await clickSignIn();
    if (between) await between();
    await deliver(road, [link(ADA)]);
    expect(shownScreen()).toBe(accepted ? 'signed in' : 'sign-in');
    expect(loadSession()?.userId ?? null).toBe(accepted ? 'u-ada' : null);
  });

  it.each<Road>(['a second start', 'the link scheme'])('by %s is ignored when nobody asked to sign in', async (road) => {
    await mount();
    await deliver(road, [link(ADA)]);
    expect(shownScreen()).toBe('sign-in');
  });

  it('is ignored once a sign-in has completed, so no page can swap the account', async () => {
    await mount();
    await clickSignIn();
    await emit('single-instance-deep-link', link(ADA));
    await emit('single-instance-deep-link', link(BOB));
    expect(signedInAs()).toBe('ada@example.test');
  });

  it('takes the first valid one of several, silently', async () => {
    await mount();
    await clickSignIn();
    log.mockClear();
    await emit('deep-link://new-url', ['https://example.test/x', `quellary://AUTH?${query(BOB)}`, link(ADA), link(BOB)]);
    expect(signedInAs()).toBe('ada@example.test');
    expect(log).not.toHaveBeenCalled();
  });
});

describe('another account', () => {
  it('replaces the signed-in user through the callback, forgetting the previous library; the same user keeps it', async () => {
    saveSession(ADA);
    await mount();
    const store = useTranscriptStore.getState();
    act(() => {
      store.setRecordings([{ id: 'r1', name: 'ada.mp3' }]);
      store.setSelectedTranscript({ id: 'r1' });
      store.setPagination('cursor-2', true);
    });
    await emit('desktop-auth-callback', query(ADA));
    expect(useTranscriptStore.getState().recordings).toHaveLength(1);
    expect(signedIn.mounts).toBe(1);

    await emit('desktop-auth-callback', query(BOB));
    for (let i = 0; i < 3; i++) await flush();
    expect(signedInAs()).toBe('bob@example.test');
    expect(loadSession()?.userId).toBe('u-bob');
    expect(useTranscriptStore.getState()).toMatchObject({ recordings: [], selectedTranscript: null, nextCursor: null, hasMore: false });
    expect(signedIn.mounts).toBe(2);
  });

  it('after an expiry finds a fresh library; the same user after an expiry finds theirs', async () => {
    saveSession(ADA);
    await mount();
    act(() => useTranscriptStore.getState().setRecordings([{ id: 'r1' }]));
    act(() => void window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT)));
    await clickSignIn();
    await emit('desktop-auth-callback', query(ADA));
    expect(useTranscriptStore.getState().recordings).toHaveLength(1);
    act(() => void window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT)));
    await clickSignIn();
    await emit('desktop-auth-callback', query(BOB));
    expect(useTranscriptStore.getState().recordings).toHaveLength(0);
  });
});

describe('an expired session', () => {
  const expire = () => act(() => void window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT)));
  const expiryToasts = () =>
    currentToasts().filter((t) => t.description === "Your session expired. You'll be signed out once the current upload finishes.");

  it('returns to the sign-in screen at once when nothing runs, without a toast', async () => {
    saveSession(ADA);
    await mount();
    expire();
    expect(shownScreen()).toBe('sign-in');
    expect(currentToasts()).toEqual([]);
  });

  it('waits for the queue and the transcription, toasting at each expiry meanwhile', async () => {
    saveSession(ADA);
    useTranscriptStore.setState({ fileQueueCount: 2, isTranscribing: true });
    await mount();
    const shownToasts: string[] = [];
    expire();
    shownToasts.push(...expiryToasts().map((t) => t.id));
    expire();
    shownToasts.push(...expiryToasts().map((t) => t.id));
    expect(new Set(shownToasts).size).toBe(2);
    const [shown] = expiryToasts();
    expect([shown?.title, shown?.variant, shown?.persistent]).toEqual([undefined, undefined, undefined]);
    expect(shownScreen()).toBe('signed in');

    act(() => useTranscriptStore.getState().setFileQueueCount(0));
    expect(shownScreen()).toBe('signed in');
    act(() => useTranscriptStore.getState().setIsTranscribing(false));
    expect(shownScreen()).toBe('sign-in');
    expect(button()).toHaveProperty('disabled', false);
  });
});

describe('another account while work runs', () => {
  type Work = 'files queued' | 'a transcription' | 'a translation' | 'a retry or AI job';
  const start = (work: Work): (() => void) => {
    const store = useTranscriptStore.getState();
    if (work === 'files queued') {
      act(() => store.setFileQueueCount(2));
      return () => act(() => useTranscriptStore.getState().setFileQueueCount(0));
    }
    if (work === 'a transcription') {
      act(() => store.setIsTranscribing(true));
      return () => act(() => useTranscriptStore.getState().setIsTranscribing(false));
    }
    if (work === 'a translation') {
      act(() => store.addTranslatingId('t1'));
      return () => act(() => useTranscriptStore.getState().removeTranslatingId('t1'));
    }
    let finish: () => void = () => {};
    act(() => void withSessionHeld(() => new Promise<void>((resolve) => (finish = resolve))));
    return () => finish();
  };
  const waitingToast = () => currentToasts().find((t) => t.description === "You'll be signed in as bob@example.test once the current work finishes.");

  it.each<[Work]>([['files queued'], ['a transcription'], ['a translation'], ['a retry or AI job']])(
    'with %s, keeps the running account’s session until the work ends, then switches',
    async (work) => {
      saveSession(ADA);
      await mount();
      act(() => useTranscriptStore.getState().setRecordings([{ id: 'r1' }]));
      const end = start(work);
      await emit('desktop-auth-callback', query(BOB));
      expect(loadSession()?.token).toBe('tok-ada');
      expect(signedInAs()).toBe('ada@example.test');
      expect(useTranscriptStore.getState().recordings).toHaveLength(1);
      expect(waitingToast()).toBeTruthy();
      end();
      for (let i = 0; i < 3; i++) await flush();
      expect(loadSession()?.token).toBe('tok-bob');
      expect(signedInAs()).toBe('bob@example.test');
      expect(useTranscriptStore.getState().recordings).toHaveLength(0);
    },
  );

  it.each<[string, boolean, string, string]>([
    ['the same account again takes its new session at once', false, 'tok-ada-2', 'ada@example.test'],
    ['the same account after an expiry stays signed in when the work ends', true, 'tok-ada-2', 'ada@example.test'],
  ])('%s', async (_case, expired, token, shown) => {
    saveSession(ADA);
    await mount();
    const end = start('files queued');
    if (expired) {
      act(() => {
        clearSession();
        window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
      });
    }
    await emit('desktop-auth-callback', query({ ...ADA, token: 'tok-ada-2' }));
    expect(loadSession()?.token).toBe(token);
    end();
    for (let i = 0; i < 3; i++) await flush();
    expect(signedInAs()).toBe(shown);
    expect(loadSession()?.token).toBe(token);
  });

  it('after an expiry during the work, switches to the other account rather than signing out', async () => {
    saveSession(ADA);
    await mount();
    const end = start('a transcription');
    // As the client ends a session on a 401 answer: the stored session goes, then the event.
    act(() => {
      clearSession();
      window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
    });
    await emit('desktop-auth-callback', query(BOB));
    expect(loadSession()).toBeNull();
    end();
    for (let i = 0; i < 3; i++) await flush();
    expect(signedInAs()).toBe('bob@example.test');
  });
});

describe('an earlier sign-in error', () => {
  it('is gone once a sign-in succeeds, and does not come back at a later expiry', async () => {
    await mount();
    await clickSignIn();
    await advance(600_000);
    expect(screen.getByRole('alert').textContent).toBe('Sign in timed out. Please try again.');
    // The callback server still delivers the sign-in finished in the browser after all.
    await emit('desktop-auth-callback', query(ADA));
    expect(signedInAs()).toBe('ada@example.test');
    act(() => void window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT)));
    expect(shownScreen()).toBe('sign-in');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('a signed-in screen that cannot be loaded', () => {
  it('says so with a way to reload, instead of a blank window', async () => {
    signedIn.broken = true;
    saveSession(ADA);
    await mount();
    expect(screen.getByRole('alert').textContent).toContain('The app could not load this screen.');
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(reloads.count).toBe(1);
    expect(console.error).toHaveBeenCalledWith('[app] the signed-in screen could not be loaded:', expect.any(TypeError));
  });
});
