import { afterEach, describe, expect, it } from 'vitest';

import { createFakeHost, type FakeHost } from './fake-host';
import { setHostBridge } from './host';
import * as updater from './updater';

const offer = {
  rid: 7,
  currentVersion: '1.4.1',
  version: '1.5.0',
  date: '2025-03-01T10:00:00Z',
  body: 'Faster uploads',
  rawJson: { version: '1.5.0' },
};

const progress = [
  { event: 'Started', data: { contentLength: 10 } },
  { event: 'Progress', data: { chunkLength: 4 } },
  { event: 'Progress', data: { chunkLength: 6 } },
  { event: 'Finished' },
];

let host: FakeHost;

// A host whose download sends its progress on the channel the call names, then settles as told.
function hostThatDownloads(cmd: string, outcome: { error: string } | null = null): FakeHost {
  host = createFakeHost({ answers: { 'plugin:updater|check': { value: offer } } });
  host.answer(cmd, (args) => {
    const channel = String(args['onEvent']);
    for (const message of progress) host.emit(channel, message);
    if (outcome) throw outcome.error;
    return null;
  });
  setHostBridge(host);
  return host;
}

const channelOf = (cmd: string) => String(host.calls.find((c) => c.cmd === cmd)?.args?.['onEvent']);

afterEach(() => setHostBridge(null));

describe('the updater', () => {
  it('reports no update as null', async () => {
    setHostBridge(createFakeHost({ answers: { 'plugin:updater|check': { value: null } } }));
    await expect(updater.check()).resolves.toBeNull();
  });

  it('fails a check with the host text', async () => {
    setHostBridge(createFakeHost({ answers: { 'plugin:updater|check': { error: 'error sending request' } } }));
    await expect(updater.check()).rejects.toBe('error sending request');
  });

  it.each([
    ['downloadAndInstall', 'plugin:updater|download_and_install'],
    ['download', 'plugin:updater|download'],
  ] as const)('%s hands Started, Progress and Finished to the callback, then stops listening', async (method, cmd) => {
    hostThatDownloads(cmd);
    const update = await updater.check();
    expect(update).toMatchObject({ rid: 7, currentVersion: '1.4.1', version: '1.5.0', body: 'Faster uploads' });
    const seen: unknown[] = [];
    await update?.[method]((event) => seen.push(event));
    expect(seen).toEqual(progress);

    const call = host.calls.find((c) => c.cmd === cmd);
    expect(call?.args).toEqual({ rid: 7, onEvent: expect.stringMatching(/^__channel__:[A-Za-z0-9-]+$/) });
    host.emit(channelOf(cmd), { event: 'Finished' });
    expect(seen).toHaveLength(progress.length);
  });

  it('stops listening when the download fails too, and rejects with the host text', async () => {
    hostThatDownloads('plugin:updater|download_and_install', { error: 'signature verification failed' });
    const update = await updater.check();
    const seen: unknown[] = [];
    await expect(update?.downloadAndInstall((event) => seen.push(event))).rejects.toBe('signature verification failed');
    host.emit(channelOf('plugin:updater|download_and_install'), { event: 'Finished' });
    expect(seen).toEqual(progress);
  });

  it('gives every download a channel of its own and installs by the update id', async () => {
    hostThatDownloads('plugin:updater|download');
    host.answer('plugin:updater|install', { value: null });
    const update = await updater.check();
    await update?.download();
    await update?.download();
    await update?.install();
    const channels = host.calls.filter((c) => c.cmd === 'plugin:updater|download').map((c) => c.args?.['onEvent']);
    expect(new Set(channels).size).toBe(2);
    expect(host.calls.at(-1)).toEqual({ cmd: 'plugin:updater|install', args: { rid: 7 }, body: undefined });
  });
});
