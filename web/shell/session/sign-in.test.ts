import { afterEach, describe, expect, it, vi } from 'vitest';

import { createFakeHost } from '../../platform/fake-host';
import { setHostBridge } from '../../platform';
import { SERVICE_ORIGIN } from '../config';
import { parseAuthCallback, parseAuthDeepLink, startSignIn } from './sign-in';

afterEach(() => setHostBridge(null));

describe('parseAuthCallback', () => {
  it.each([
    [
      'the three required values alone',
      'session_token=t1&user_id=u1&email=ada%40example.test',
      { token: 't1', userId: 'u1', email: 'ada@example.test', name: null, image: null, plan: 'plover' },
    ],
    [
      'an empty name and plan',
      'session_token=t1&user_id=u1&email=e&name=&plan=',
      { token: 't1', userId: 'u1', email: 'e', name: '', image: null, plan: 'plover' },
    ],
    [
      'every value, with + as a blank and a repeated name',
      'session_token=t1&user_id=u1&email=e&name=Ada+L%C3%B6v&image=https%3A%2F%2Fi.test%2Fa.png&plan=kite&plan=heron',
      { token: 't1', userId: 'u1', email: 'e', name: 'Ada Löv', image: 'https://i.test/a.png', plan: 'kite' },
    ],
  ])('reads %s', (_case, query, user) => {
    expect(parseAuthCallback(query)).toEqual(user);
  });

  it.each([
    'user_id=u1&email=e',
    'session_token=t1&email=e',
    'session_token=t1&user_id=u1',
    'session_token=&user_id=u1&email=e',
    'session_token=t1&user_id=&email=e',
    'session_token=t1&user_id=u1&email=',
    '',
    '%%%',
  ])('gives null for %j', (query) => {
    expect(parseAuthCallback(query)).toBeNull();
  });
});

describe('parseAuthDeepLink', () => {
  const query = 'session_token=t1&user_id=u1&email=e';

  it('reads the query of a quellary://auth link, ignoring path and fragment', () => {
    expect(parseAuthDeepLink(`quellary://auth/anything?${query}#frag`)).toEqual(parseAuthCallback(query));
    expect(parseAuthDeepLink(`QUELLARY://auth?${query}`)).toEqual(parseAuthCallback(query));
  });

  it.each([`https://auth?${query}`, `quellary://AUTH?${query}`, `quellary://other?${query}`, 'not a url', 'quellary://auth?user_id=u1'])(
    'gives null for %j',
    (url) => {
      expect(parseAuthDeepLink(url)).toBeNull();
    },
  );
});

describe('startSignIn', () => {
  it('starts the callback server, then opens the sign-in page with its port', async () => {
    const host = createFakeHost({ answers: { start_auth_server: { value: 51234 } } });
    setHostBridge(host);
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    await startSignIn();
    expect(host.calls).toEqual([
      { cmd: 'start_auth_server', args: {} },
      { cmd: 'open_in_browser', args: { url: `${SERVICE_ORIGIN}/desktop-callback?port=51234` } },
    ]);
    expect(log).toHaveBeenCalledWith('[auth] started callback server on port', 51234);
  });

  it.each([
    ['start_auth_server', 'Address already in use'],
    ['open_in_browser', 'URL contains forbidden characters'],
  ])('rejects with the error text when %s fails', async (cmd, text) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    setHostBridge(createFakeHost({ answers: { [cmd]: { error: text } } }));
    await expect(startSignIn()).rejects.toBe(text);
  });
});
