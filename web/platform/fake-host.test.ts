import { afterEach, describe, expect, it } from 'vitest';

import { createFakeHost, fakeHostSource, type FakeHost } from './fake-host';
import { invoke, listen, NO_HOST, setHostBridge } from './host';
import { hostSecretStore } from './secret-store';

afterEach(() => setHostBridge(null));

describe('the fake host', () => {
  it.each([
    ['https://example.test/desktop-callback?port=5', null],
    ['  http://127.0.0.1:4780/x  ', null],
    ['ftp://example.test', 'Only http(s) URLs are allowed'],
    ['HTTPS://example.test', 'Only http(s) URLs are allowed'],
    ['https://example.test/?a=1&b=2', 'URL contains forbidden characters'],
    ['https://example.test/"quoted"', 'URL contains forbidden characters'],
    ['https://example.test/\u0007', 'URL contains forbidden characters'],
    ['https://example.test/a|b', 'URL contains forbidden characters'],
  ])('opens %j in the browser by the host rules', async (url, refusal) => {
    const host = createFakeHost();
    const outcome = host.invoke('open_in_browser', { url });
    if (refusal === null) await expect(outcome).resolves.toBeNull();
    else await expect(outcome).rejects.toBe(refusal);
  });

  it('records calls, answers from its script and rejects unknown commands with a plain text', async () => {
    const host = createFakeHost({ answers: { start_auth_server: { error: 'address in use' } } });
    setHostBridge(host);
    await expect(invoke('get_min_recording_disk_space_gb')).resolves.toBe(5);
    await expect(invoke('start_auth_server')).rejects.toBe('address in use');
    host.answer('start_auth_server', { value: 4242 });
    await expect(invoke('start_auth_server')).resolves.toBe(4242);
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
    expect(host.calls.map((c) => c.cmd)).toEqual([
      'get_min_recording_disk_space_gb',
      'start_auth_server',
      'start_auth_server',
      'no_such_command',
    ]);
  });

  it('refuses the plugin commands the window is not granted, and only those, with the gate text', async () => {
    const host = createFakeHost({ answers: { 'plugin:fs|size': { value: 3 }, 'plugin:fs|exists': { value: true } } });
    await expect(host.invoke('plugin:fs|size', { path: '/d' })).rejects.toBe(
      'Command plugin:fs|size not allowed by the permissions granted to this window',
    );
    await expect(host.invoke('plugin:nope|thing')).rejects.toBe(
      'Command plugin:nope|thing not allowed by the permissions granted to this window',
    );
    await expect(host.invoke('plugin:fs|exists', { path: '/d' })).resolves.toBe(true);
    // Granted but not scripted: the fake says what the test has to add instead of making up an answer.
    await expect(host.invoke('plugin:updater|check')).rejects.toBe(
      'The fake host has no answer for plugin:updater|check; script one',
    );
  });

  it('answers with a function of the arguments and body, rejecting with what it throws', async () => {
    const host = createFakeHost({
      answers: {
        'plugin:fs|write_file': (args, body) => `${String(args['path'])}:${body?.length ?? 'none'}`,
        'plugin:fs|remove': () => {
          throw 'No such file or directory (os error 2)';
        },
      },
    });
    await expect(host.invoke('plugin:fs|write_file', { path: '/d/a' }, { body: new Uint8Array(4) })).resolves.toBe(
      '/d/a:4',
    );
    await expect(host.invoke('plugin:fs|remove', { path: '/d/a' })).rejects.toBe('No such file or directory (os error 2)');
  });

  it('records a copy of the body, so that later changes to the caller\'s buffer do not show', async () => {
    const host = createFakeHost({ answers: { 'plugin:fs|write_file': { value: null } } });
    const bytes = new Uint8Array([1, 2, 3]);
    await host.invoke('plugin:fs|write_file', { path: '/d/a' }, { body: bytes });
    bytes[0] = 9;
    expect(host.calls).toEqual([{ cmd: 'plugin:fs|write_file', args: { path: '/d/a' }, body: new Uint8Array([1, 2, 3]) }]);
  });

  it('can be made from its source alone, as a browser test injects it', async () => {
    const made = new Function(`return ${fakeHostSource({ secrets: { a: '1' } })};`)() as FakeHost;
    await expect(made.invoke('get_secret', { key: 'a' })).resolves.toBe('1');
    await expect(made.invoke('plugin:app|version')).resolves.toBe('1.4.1');
    await expect(made.invoke('plugin:fs|size')).rejects.toBe(
      'Command plugin:fs|size not allowed by the permissions granted to this window',
    );
  });

  it('delivers emitted events to each listener until it unlistens', async () => {
    const host = createFakeHost();
    setHostBridge(host);
    const seen: unknown[] = [];
    const unlisten = await listen<string>('desktop-auth-callback', (e) => seen.push([e.event, e.payload]));
    host.emit('desktop-auth-callback', 'session_token=t&user_id=u');
    host.emit('single-instance-deep-link', 'quellary://auth');
    unlisten();
    host.emit('desktop-auth-callback', 'late');
    expect(seen).toEqual([['desktop-auth-callback', 'session_token=t&user_id=u']]);
  });

  it('keeps secrets for the host-backed secret store', async () => {
    const host = createFakeHost({ secrets: { a: '1' } });
    setHostBridge(host);
    await expect(hostSecretStore.get('a')).resolves.toBe('1');
    await hostSecretStore.set('b', '2');
    await hostSecretStore.delete('a');
    expect(host.secrets()).toEqual({ b: '2' });
    await expect(hostSecretStore.get('a')).resolves.toBeNull();
  });
});

describe('without a host', () => {
  it('rejects calls and listens with a plain text', async () => {
    await expect(invoke('close_splashscreen')).rejects.toBe(NO_HOST);
    await expect(listen('x', () => {})).rejects.toBe(NO_HOST);
  });
});
