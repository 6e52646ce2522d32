import * as Sentry from '@sentry/react';
import { render, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppErrorBoundary } from './app-error-boundary';
import { CrashReporterBoundary } from './crash-reporter-boundary';

function Thrower(): never {
  throw new Error('render failed');
}

// The reporter's events, caught before they would leave: nothing is sent anywhere.
const events: Sentry.ErrorEvent[] = [];
beforeAll(() => {
  Sentry.init({
    dsn: 'https://0123456789abcdef0123456789abcdef@127.0.0.1/1',
    defaultIntegrations: false,
    beforeSend: (event) => {
      events.push(event);
      return null;
    },
  });
});
beforeEach(() => {
  events.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('the two boundaries of the signed-in screen', () => {
  it('stop a rendering failure at the crash page, which the crash reporter never hears of', async () => {
    render(
      <CrashReporterBoundary>
        <AppErrorBoundary>
          <Thrower />
        </AppErrorBoundary>
      </CrashReporterBoundary>,
    );
    expect(screen.getByText('App crashed during render')).toBeTruthy();
    expect(screen.queryByText('Something went wrong. Please restart the app.')).toBeNull();
    await Sentry.flush();
    expect(events).toEqual([]);
  });

  it("show the crash reporter's fallback and report what it catches outside the crash page", async () => {
    render(
      <CrashReporterBoundary>
        <Thrower />
      </CrashReporterBoundary>,
    );
    expect(screen.getByText('Something went wrong. Please restart the app.')).toBeTruthy();
    await vi.waitFor(() => expect(events.map((e) => e.exception?.values?.at(-1)?.value)).toContain('render failed'));
  });
});
