import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { useTranscriptStore } from '../../shell/store';
import { CONFIRM_PROBE_DELAY_MS, OFFLINE_DEBOUNCE_MS, PROBE_INTERVAL_MS } from './connectivity';

const platform = vi.hoisted(() => ({ mac: false }));
vi.mock('./platform-flag', () => ({
  get IS_MAC() {
    return platform.mac;
  },
}));

const { TitleBar } = await import('./title-bar');

let host: FakeHost;
let maximized: boolean;
// The service double: up answers any status, down is a network failure.
let serviceUp: boolean;
let probes: number;

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  platform.mac = false;
  maximized = false;
  serviceUp = true;
  probes = 0;
  useTranscriptStore.setState({ isOffline: false, reconnectAt: 0 });
  host = createFakeHost({
    answers: {
      'plugin:window|is_maximized': () => maximized,
      'plugin:window|minimize': { value: null },
      'plugin:window|toggle_maximize': () => {
        maximized = !maximized;
        return null;
      },
      'plugin:window|close': { error: 'window gone' },
      'plugin:window|inner_size': { value: { width: 900, height: 700 } },
      'plugin:window|maximize': { value: null },
    },
  });
  setHostBridge(host);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      expect(url).toMatch(/\/api\/health$/);
      expect(init).toBeUndefined();
      probes++;
      if (!serviceUp) throw new TypeError('Failed to fetch');
      return new Response('busy', { status: 503 });
    }),
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHostBridge(null);
});

const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));
const offline = () => useTranscriptStore.getState().isOffline;
const stamp = () => useTranscriptStore.getState().reconnectAt;
const label = (bar: HTMLElement) => bar.querySelector('span')?.textContent;

describe('the title bar', () => {
  it('shows the version once read, or the offline notice, and is the window’s drag area but for its buttons', async () => {
    const { container } = render(<TitleBar />);
    const bar = container.firstElementChild as HTMLElement;
    expect(label(bar)).toBe('');
    await advance(0);
    expect(label(bar)).toBe('Quellary client v.1.4.1');
    act(() => useTranscriptStore.getState().setIsOffline(true));
    expect(label(bar)).toBe('You are offline - check the internet connection');
    expect(bar.getAttribute('data-drag-region')).toBe('drag');
    expect(screen.getByRole('button', { name: 'Minimize' }).closest('[data-drag-region]')?.getAttribute('data-drag-region')).toBe(
      'no-drag',
    );
  });

  it('keeps the label empty when the version cannot be read', async () => {
    host.answer('plugin:app|version', { error: 'no' });
    const { container } = render(<TitleBar />);
    await advance(0);
    expect(label(container.firstElementChild as HTMLElement)).toBe('');
  });

  it('acts on the window, swallowing failures, and reads the maximized state after each resize', async () => {
    render(<TitleBar />);
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    await advance(0);
    // The label follows the window's report, not the click.
    expect(screen.queryByRole('button', { name: 'Restore' })).toBeNull();
    act(() => host.emit('window://resized', { width: 1920, height: 1080 }));
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await advance(0);
    expect(host.calls.map((c) => c.cmd).filter((cmd) => /minimize|toggle_maximize|\|close/.test(cmd))).toEqual([
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
    ]);
  });

  it('on macOS draws no buttons and maximizes a window shrunk below its minimum size', async () => {
    platform.mac = true;
    render(<TitleBar />);
    await advance(0);
    expect(screen.queryAllByRole('button')).toEqual([]);
    act(() => host.emit('window://resized', { width: 900, height: 700 }));
    await advance(0);
    expect(host.calls.some((c) => c.cmd === 'plugin:window|maximize')).toBe(true);
  });
});

describe('the offline watch', () => {
  it('ignores a connection that drops and returns within 2 s', async () => {
    render(<TitleBar />);
    await advance(0);
    act(() => void window.dispatchEvent(new Event('offline')));
    await advance(1_000);
    act(() => void window.dispatchEvent(new Event('online')));
    await advance(OFFLINE_DEBOUNCE_MS);
    expect([offline(), stamp()]).toEqual([false, 0]);
  });

  it('raises the notice 2 s after "offline" and clears it with the next cycle’s first answer, stamping the return', async () => {
    render(<TitleBar />);
    await advance(0);
    act(() => void window.dispatchEvent(new Event('offline')));
    await advance(OFFLINE_DEBOUNCE_MS - 1);
    expect(offline()).toBe(false);
    await advance(1);
    // The new cycle probes at once; the service answers (503 is an answer).
    await advance(0);
    expect(offline()).toBe(false);
    expect(stamp()).toBe(Date.now());
  });

  it('stays online through one failed probe that a second one 3 s later contradicts', async () => {
    serviceUp = false;
    render(<TitleBar />);
    await advance(0);
    serviceUp = true;
    await advance(CONFIRM_PROBE_DELAY_MS);
    expect(probes).toBe(2);
    expect(offline()).toBe(false);
  });

  it('goes offline on two failed probes, then tries every 30 s until the service answers', async () => {
    render(<TitleBar />);
    await advance(0);
    serviceUp = false;
    await advance(PROBE_INTERVAL_MS);
    expect(offline()).toBe(false);
    await advance(CONFIRM_PROBE_DELAY_MS);
    expect(offline()).toBe(true);
    // The cycle of the offline state has probed once at its start, and once a cycle from then on.
    const before = probes;
    await advance(PROBE_INTERVAL_MS * 2);
    expect(probes - before).toBe(2);
    expect(offline()).toBe(true);
    serviceUp = true;
    await advance(PROBE_INTERVAL_MS);
    expect(offline()).toBe(false);
    expect(stamp()).toBe(Date.now());
  });

  it('starts a cycle afresh when another view sets the flag, and stops everything when unmounted', async () => {
    const view = render(<TitleBar />);
    await advance(0);
    const before = probes;
    act(() => useTranscriptStore.getState().setIsOffline(true));
    await advance(0);
    // One probe of the cycle that the flag started clears it; clearing it starts one more cycle.
    expect(probes - before).toBe(2);
    expect(offline()).toBe(false);
    expect(stamp()).toBe(Date.now());

    serviceUp = false;
    await advance(PROBE_INTERVAL_MS);
    view.unmount();
    const afterUnmount = probes;
    act(() => void window.dispatchEvent(new Event('offline')));
    await advance(PROBE_INTERVAL_MS * 3);
    expect(probes).toBe(afterUnmount);
    expect(offline()).toBe(false);
  });
});
