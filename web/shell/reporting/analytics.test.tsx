import { render } from '@testing-library/react';
import posthog from 'posthog-js';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../config', () => ({ ANALYTICS_PROJECT_KEY: 'phc_test', ANALYTICS_API_HOST: 'http://127.0.0.1:9' }));
vi.mock('posthog-js', () => {
  const client = { __loaded: false, init: vi.fn(), register: vi.fn(), identify: vi.fn(), capture: vi.fn() };
  client.init.mockImplementation(() => {
    client.__loaded = true;
  });
  return { default: client };
});
vi.mock('posthog-js/react', () => ({ PostHogProvider: ({ children }: { children: unknown }) => children }));

const { AnalyticsProvider } = await import('./analytics');

const calls = () =>
  vi.mocked(posthog.register).mock.invocationCallOrder.length + vi.mocked(posthog.identify).mock.invocationCallOrder.length;

beforeEach(() => vi.clearAllMocks());

describe('AnalyticsProvider', () => {
  it('configures, registers, identifies and captures app_opened once per mount', () => {
    const view = render(
      <AnalyticsProvider userId="u1" email="a@x.test" plan="kite">
        <p>signed in</p>
      </AnalyticsProvider>,
    );
    expect(posthog.init).toHaveBeenCalledWith('phc_test', {
      api_host: 'http://127.0.0.1:9',
      persistence: 'memory',
      autocapture: true,
      capture_pageview: false,
      capture_pageleave: false,
    });
    expect(posthog.register).toHaveBeenCalledWith({ platform: 'desktop' });
    expect(posthog.identify).toHaveBeenCalledWith('u1', { email: 'a@x.test', plan: 'kite', platform: 'desktop' });
    expect(posthog.capture).toHaveBeenCalledWith('app_opened', { platform: 'desktop' });
    const order = [posthog.init, posthog.register, posthog.identify, posthog.capture].map((fn) => vi.mocked(fn).mock.invocationCallOrder[0] ?? 0);
    expect([...order].sort((a, b) => a - b)).toEqual(order);

    // New properties while mounted do not identify again; a new mount does.
    view.rerender(
      <AnalyticsProvider userId="u2" email="b@x.test" plan="wren">
        <p>signed in</p>
      </AnalyticsProvider>,
    );
    expect(calls()).toBe(2);
    view.unmount();
    render(
      <AnalyticsProvider userId="u2" email="b@x.test" plan="wren">
        <p>again</p>
      </AnalyticsProvider>,
    );
    expect(posthog.identify).toHaveBeenLastCalledWith('u2', { email: 'b@x.test', plan: 'wren', platform: 'desktop' });
    expect(vi.mocked(posthog.capture).mock.calls.filter(([name]) => name === 'app_opened')).toHaveLength(2);
  });
});
