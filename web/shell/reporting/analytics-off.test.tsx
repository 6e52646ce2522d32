import { render } from '@testing-library/react';
import posthog from 'posthog-js';
import { expect, it, vi } from 'vitest';

import { analytics, AnalyticsProvider } from './analytics';

vi.mock('posthog-js', () => ({
  default: { __loaded: false, init: vi.fn(), register: vi.fn(), identify: vi.fn(), capture: vi.fn() },
}));

// Builds without a project key (development, tests, CI) must send nothing anywhere.
it('does nothing at all without a project key', () => {
  render(
    <AnalyticsProvider userId="u1" email="a@x.test" plan="kite">
      <p>signed in</p>
    </AnalyticsProvider>,
  );
  analytics.capture('referrals_opened');
  for (const call of [posthog.init, posthog.register, posthog.identify, posthog.capture]) expect(call).not.toHaveBeenCalled();
});
