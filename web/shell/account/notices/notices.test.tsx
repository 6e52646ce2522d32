import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../../platform';
import { createFakeHost, type FakeHost } from '../../../platform/fake-host';
import { fakeService, type FakeService, type FakeServiceRequest } from '../../../test/fake-service';
import { SERVICE_ORIGIN } from '../../config';
import { BalanceProvider } from '../balance';
import { Announcements } from './announcements';
import { WelcomeBackDialog } from './welcome-back-dialog';

let host: FakeHost;
let service: FakeService;

const FREE_HOLD = 'Your free hour is on its way';

function mount(balance: Record<string, unknown>, announcement: unknown = null) {
  service.route('GET /api/user/balance', () => Response.json(balance));
  service.route('GET /api/announcements', () => Response.json({ announcement }));
  render(
    <BalanceProvider>
      <WelcomeBackDialog />
      <Announcements />
    </BalanceProvider>,
  );
}

const later = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  host = createFakeHost();
  setHostBridge(host);
  service = fakeService({
    'POST /api/announcements/seen': () => Response.json({ ok: true }),
    'PATCH /api/user/welcome-back-seen': () => Response.json({ ok: true }),
  });
});
afterEach(() => {
  vi.useRealTimers();
  setHostBridge(null);
  vi.unstubAllGlobals();
});

describe('WelcomeBackDialog', () => {
  it.each([
    ['a returning plover user', { plan: 'plover', is_returning_user: true }, true],
    ['one who has seen it', { plan: 'plover', is_returning_user: true, welcome_back_shown: true }, false],
    ['a returning wren user', { plan: 'wren', is_returning_user: true }, false],
    ['a new plover user', { plan: 'plover', is_returning_user: false }, false],
  ])('opens for %s: %s', async (_name, balance, opens) => {
    mount(balance);
    await later(0);
    expect(screen.queryByText('Welcome back to Quellary!') !== null).toBe(opens);
  });

  it('marks itself seen on Escape', async () => {
    mount({ plan: 'plover', is_returning_user: true });
    await later(0);
    escape();
    expect(screen.queryByText('Welcome back to Quellary!')).toBeNull();
    expect(service.sent('PATCH /api/user/welcome-back-seen')).toHaveLength(1);
  });

  it('opens the plans from View Plans', async () => {
    mount({ plan: 'plover', is_returning_user: true });
    await later(0);
    fireEvent.click(screen.getByRole('button', { name: 'View Plans' }));
    expect(service.sent('PATCH /api/user/welcome-back-seen')).toHaveLength(1);
    expect(host.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url'])).toEqual([
      `${SERVICE_ORIGIN}/upgrade?from=desktop_welcome_back`,
    ]);
  });
});

describe('Announcements and the free-plan notice', () => {
  it('shows the free-plan notice 2.5 s after an empty answer, and once per hold', async () => {
    mount({ plan: 'kite', free_plan_at: '2025-02-01T00:00:00Z' });
    await later(0);
    await later(2_499);
    expect(screen.queryByText(FREE_HOLD)).toBeNull();
    await later(1);
    expect(screen.getByText(FREE_HOLD)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(localStorage.getItem('free_plan_notice:2025-02-01T00:00:00Z')).toBe('1');
  });

  it('never shows the free-plan notice whose key is stored', async () => {
    localStorage.setItem('free_plan_notice:hold-1', '1');
    mount({ plan: 'plover', free_plan_at: 'hold-1', free_hold_reason: 'review' });
    await later(5_000);
    expect(screen.queryByText('Your account is under review')).toBeNull();
  });

  it('shows the announcement first, marks it seen on close, and then lets the free-plan notice come', async () => {
    mount({ plan: 'plover', free_plan_at: 'hold-2' }, { id: 'a-7', title: 'New: summaries', body: 'Try them.' });
    await later(0);
    expect(screen.getByText('New: summaries')).toBeTruthy();
    await later(5_000);
    expect(screen.queryByText(FREE_HOLD)).toBeNull();

    escape();
    expect(screen.queryByText('New: summaries')).toBeNull();
    expect(service.sent('POST /api/announcements/seen').map((r) => [r.body, r.headers.get('Content-Type')])).toEqual([
      [{ announcement_id: 'a-7' }, 'application/json'],
    ]);
    await later(2_500);
    expect(screen.getByText(FREE_HOLD)).toBeTruthy();
  });

  it.each([
    ['an error status', () => Response.json({}, { status: 500 }), false],
    ['a body that is not an object', () => Response.json([1, 2]), true],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), true],
    [
      'no answer within 10 s',
      ({ signal }: FakeServiceRequest) =>
        new Promise<Response>((_resolve, reject) => signal?.addEventListener('abort', () => reject(signal.reason as Error))),
      true,
    ],
  ])('lets the free-plan notice go ahead after %s', async (name, answer, logged) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    mount({ plan: 'plover', free_plan_at: 'hold-3' });
    service.route('GET /api/announcements', answer);
    await later(0);
    if (name.startsWith('no answer')) {
      await later(9_999);
      expect(errors).not.toHaveBeenCalled();
      await later(1);
    }
    await later(2_500);
    expect(screen.getByText(FREE_HOLD)).toBeTruthy();
    expect(errors.mock.calls.some((call) => call[0] === '[AnnouncementModal] Failed to fetch:')).toBe(logged);
  });
});
