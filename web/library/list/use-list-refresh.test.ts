import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { AuthStatus } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import type { LoadOptions, TranscriptLoader } from './loader';
import { isNarrowWindow, useListRefresh } from './use-list-refresh';

const initial = useTranscriptStore.getState();
const store = () => useTranscriptStore.getState();

function setup(status: AuthStatus = 'authenticated', container: HTMLElement | null = null, loadError = false) {
  const loads: LoadOptions[] = [];
  const loader: TranscriptLoader = { loadTranscripts: async (options = {}) => void loads.push(options), isLoading: () => false };
  const settled = vi.fn();
  const scrollRef = { current: container };
  const hook = renderHook(({ authStatus, loadError }) => useListRefresh({ loader, authStatus, scrollRef, loadError, onSettled: settled }), {
    initialProps: { authStatus: status, loadError },
  });
  return { loads, settled, hook };
}

beforeEach(() => {
  vi.useFakeTimers();
  useTranscriptStore.setState(initial, true);
  store().setIsLoading(false);
  Object.assign(window, { innerWidth: 1280, innerHeight: 800 });
});
afterEach(() => vi.useRealTimers());

describe('when the list loads', () => {
  it('loads once the sign-in state is known, then silently every 30 s and on return to the window', async () => {
    const { loads, settled, hook } = setup('loading');
    expect(loads).toEqual([]);
    hook.rerender({ authStatus: 'authenticated', loadError: false });
    expect(loads).toEqual([{ reset: true, skipAutoSelect: false }]);
    expect(settled).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(loads.at(-1)).toEqual({ reset: true, silent: true, skipAutoSelect: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(loads.at(-1)).toEqual({ reset: true, silent: true });
    hook.unmount();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(loads).toHaveLength(3);
  });

  it('loads after 3 s when the sign-in state is still unknown', async () => {
    const { loads } = setup('loading');
    await act(() => vi.advanceTimersByTimeAsync(2_999));
    expect(loads).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(loads).toEqual([{ reset: true }]);
  });

  it.each<[number, number, boolean]>([
    [767, 800, true],
    [800, 499, true],
    [899, 499, true],
    [900, 499, false],
    [800, 500, false],
  ])('a window of %d x %d is narrow: %s', (width, height, narrow) => {
    expect(isNarrowWindow(width, height)).toBe(narrow);
  });

  it('skips the restore of the selection at the first load on a narrow window', () => {
    Object.assign(window, { innerWidth: 700 });
    expect(setup().loads).toEqual([{ reset: true, skipAutoSelect: true }]);
  });

  it('refreshes on reconnection and when a capture job ends', () => {
    const { loads } = setup();
    act(() => store().setReconnectAt(12345));
    expect(loads.at(-1)).toEqual({ reset: true, silent: true });
    act(() => store().setIsTranscribing(true));
    expect(loads).toHaveLength(2);
    act(() => store().setIsTranscribing(false));
    expect(loads.at(-1)).toEqual({ reset: true, silent: true });
    expect(loads).toHaveLength(3);
  });

  it.each<[string, number, boolean, boolean, boolean]>([
    ['fills a short list', 10, true, false, true],
    ['stops at 25 entries', 25, true, false, false],
    ['fills an empty list, whose first page may have shown nothing', 0, true, false, true],
    ['stops when no page is left', 10, false, false, false],
    ['stops after a failed load', 10, true, true, false],
  ])('%s', (_, count, hasMore, loadError, fills) => {
    store().setRecordings(Array.from({ length: count }, (_, i) => ({ id: `e${i}` })));
    store().setHasMore(hasMore);
    const { loads } = setup('authenticated', null, loadError);
    expect(loads.filter((options) => !options.reset).length > 0).toBe(fills);
  });

  it('loads the next page when scrolled beyond 0.8 of the height', () => {
    const container = document.createElement('div');
    Object.defineProperties(container, { scrollHeight: { value: 1000 }, clientHeight: { value: 200 }, scrollTop: { value: 0, writable: true } });
    store().setRecordings(Array.from({ length: 30 }, (_, i) => ({ id: `e${i}` })));
    store().setHasMore(true);
    const { loads } = setup('authenticated', container);
    const nextPages = () => loads.filter((options) => !options.reset).length;
    container.scrollTop = 600;
    container.dispatchEvent(new Event('scroll'));
    expect(nextPages()).toBe(0);
    container.scrollTop = 601;
    container.dispatchEvent(new Event('scroll'));
    expect(nextPages()).toBe(1);
    act(() => store().setIsLoadingMore(true));
    container.dispatchEvent(new Event('scroll'));
    expect(nextPages()).toBe(1);
  });
});
