import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../platform';
import { createFakeHost, type FakeHost } from '../platform/fake-host';
import { App } from './App';

let host: FakeHost;
const handOvers = () => host.calls.filter((c) => c.cmd === 'close_splashscreen').length;

beforeEach(() => {
  vi.useFakeTimers();
  host = createFakeHost();
  setHostBridge(host);
});
afterEach(() => {
  vi.useRealTimers();
  setHostBridge(null);
});

describe('the start page', () => {
  it('asks the host to close the splash 800 ms after it mounts, also when it is unmounted meanwhile', () => {
    const view = render(<App />);
    act(() => vi.advanceTimersByTime(799));
    expect(handOvers()).toBe(0);
    view.unmount();
    act(() => vi.advanceTimersByTime(1));
    expect(handOvers()).toBe(1);
  });

  it('logs a failed hand-over and goes on', async () => {
    host.answer('close_splashscreen', { error: 'no such window' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<App />);
    await act(async () => vi.advanceTimersByTime(800));
    expect(warn).toHaveBeenCalledWith('[shell] close_splashscreen failed:', 'no such window');
  });
});
