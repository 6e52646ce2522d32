import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import type { DownloadHandler } from '../../platform/updater';
import { currentToasts, dismissToast, toast } from '../../shell/toast/toast-store';
import { Toaster } from '../../shell/toast/toaster';
import { checkForUpdates, installUpdate, type OfferedUpdate } from './update-prompts';

const MIB = 1_048_576;
let host: FakeHost;

beforeEach(() => {
  vi.useFakeTimers();
  act(() => dismissToast());
  act(() => vi.advanceTimersByTime(60_000));
  host = createFakeHost({ answers: { 'plugin:process|restart': { value: null } } });
  setHostBridge(host);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  setHostBridge(null);
});

const shown = () =>
  currentToasts()
    .filter((t) => t.open)
    .map((t) => ({ title: t.title, description: t.description, variant: t.variant ?? 'default', persistent: Boolean(t.persistent) }));
const restarts = () => host.calls.filter((c) => c.cmd === 'plugin:process|restart').length;

// An update whose download plays the given events, then settles as told; `step` lets a test look in between.
function offer(events: Parameters<DownloadHandler>[0][], outcome: 'ok' | string = 'ok', step?: () => Promise<void>): OfferedUpdate {
  return {
    version: '1.5.0',
    async downloadAndInstall(onEvent = () => {}) {
      for (const event of events) {
        onEvent(event);
        if (step) await step();
      }
      if (outcome !== 'ok') throw outcome;
    },
  };
}

describe('the update check', () => {
  it('says nothing when the feed offers nothing, and only warns when it cannot be read', async () => {
    host.answer('plugin:updater|check', { value: null });
    await checkForUpdates();
    expect(shown()).toEqual([]);
    expect(console.warn).not.toHaveBeenCalled();

    host.answer('plugin:updater|check', { error: 'error sending request' });
    await checkForUpdates();
    expect(shown()).toEqual([]);
    expect(console.warn).toHaveBeenCalledExactlyOnceWith('[updater] check failed:', 'error sending request');
  });

  it('offers an update for a minute, on the sign-in screen too, and installs it from "Update now"', async () => {
    host.answer('plugin:updater|check', {
      value: { rid: 3, currentVersion: '1.4.1', version: '1.5.0', rawJson: {} },
    });
    host.answer('plugin:updater|download_and_install', () => null);
    render(<Toaster loginScreen />);
    await act(async () => checkForUpdates());
    expect(shown()).toEqual([
      { title: 'Update available', description: 'v1.5.0 is ready to install', variant: 'default', persistent: true },
    ]);
    expect(currentToasts()[0]?.showOnLogin).toBe(true);

    await act(async () => vi.advanceTimersByTimeAsync(59_999));
    expect(shown()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(shown()).toEqual([]);

    await act(async () => checkForUpdates());
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update now' })));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(host.calls.find((c) => c.cmd === 'plugin:updater|download_and_install')?.args).toMatchObject({ rid: 3 });
    expect(restarts()).toBe(1);
  });

  it('loses the prompt to any other toast until the next check', async () => {
    host.answer('plugin:updater|check', { value: { rid: 3, currentVersion: '1.4.1', version: '1.5.0', rawJson: {} } });
    await checkForUpdates();
    toast({ title: 'Recording saved' });
    expect(shown().map((t) => t.title)).toEqual(['Recording saved']);
  });
});

describe('installing an update', () => {
  it('shows the progress in one toast, then restarts', async () => {
    const seen: Array<ReturnType<typeof shown>[number]> = [];
    const look = async () => void seen.push(shown()[0]!);
    await installUpdate(
      offer(
        [
          { event: 'Started', data: { contentLength: 10 * MIB } },
          { event: 'Progress', data: { chunkLength: 5 * MIB } },
          { event: 'Progress', data: { chunkLength: 5 * MIB } },
          { event: 'Finished' },
        ],
        'ok',
        look,
      ),
    );
    const installing = { title: 'Installing version 1.5.0', variant: 'default', persistent: true };
    expect(seen).toEqual([
      { ...installing, description: 'Downloading…' },
      { ...installing, description: 'Downloading: 50% (5.0 / 10.0 MB)' },
      { ...installing, description: 'Downloading: 100% (10.0 / 10.0 MB)' },
      { title: 'Installation complete', description: 'Restarting…', variant: 'default', persistent: true },
    ]);
    expect(currentToasts()).toHaveLength(1);
    expect(restarts()).toBe(1);
  });

  it('counts megabytes alone when the download gives no length', async () => {
    const descriptions: unknown[] = [];
    await installUpdate(
      offer(
        [
          { event: 'Started', data: { contentLength: null } },
          { event: 'Progress', data: { chunkLength: 3 * MIB } },
          { event: 'Progress', data: { chunkLength: 0.25 * MIB } },
        ],
        'ok',
        async () => void descriptions.push(shown()[0]?.description),
      ),
    );
    expect(descriptions).toEqual(['Downloading…', 'Downloading: 3.0 MB', 'Downloading: 3.3 MB']);
  });

  it.each([
    ['the download', 'download', 'signature verification failed'],
    ['the restart', 'restart', 'cannot restart'],
  ])('turns a failure of %s into "Update failed", which goes 10 s later', async (_case, where, error) => {
    if (where === 'restart') host.answer('plugin:process|restart', { error });
    const descriptions: string[] = [];
    await installUpdate(
      offer([{ event: 'Finished' }], where === 'download' ? error : 'ok', async () => void descriptions.push(String(shown()[0]?.title))),
    );
    expect(descriptions).toEqual(['Installation complete']);
    expect(shown()).toEqual([
      {
        title: 'Update failed',
        description: 'Could not install the update. Please try again later.',
        variant: 'destructive',
        persistent: false,
      },
    ]);
    expect(console.error).toHaveBeenCalledWith('[updater] install failed:', error);
    await act(async () => vi.advanceTimersByTimeAsync(9_999));
    expect(shown()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(shown()).toEqual([]);
  });
});
