import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setSecretStore } from '../../../platform';
import { clearSession, saveSession } from '../../session';
import { currentToasts, dismissToast } from '../../toast/toast-store';
import { ActivateFullPlanButton } from './activate-full-plan-button';
import { BalanceCard } from './balance-card';
import { BALANCE_REFRESH_MS, BalanceProvider, useBalance, type Balance } from './balance-provider';

const t = '\u2009';

// The service double: each answer is taken from the front of the queue, the last one repeats.
let answers: Array<() => Response | Promise<Response>>;
let fetchMock: ReturnType<typeof vi.fn>;
const json = (body: unknown, status = 200) => () => new Response(JSON.stringify(body), { status });
const requests = (path: string) =>
  fetchMock.mock.calls.filter(([url]) => String(url).endsWith(path)).map(([, init]) => init as RequestInit);

beforeEach(() => {
  vi.useFakeTimers();
  setSecretStore(createMemorySecretStore());
  saveSession({ token: 'tok', userId: 'u1', email: 'e@x.test', name: null, image: null, plan: 'plover' });
  answers = [json({ plan: 'wren', transcription_minutes_remaining: 125, ai_credits_remaining: 12.34 })];
  fetchMock = vi.fn(async () => (answers.length > 1 ? answers.shift()! : answers[0]!)());
  vi.stubGlobal('fetch', fetchMock);
  act(() => dismissToast());
  act(() => vi.advanceTimersByTime(60_000));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  clearSession();
});

const settle = () => act(async () => vi.advanceTimersByTimeAsync(0));
const wrapper = ({ children }: { children: ReactNode }) => <BalanceProvider>{children}</BalanceProvider>;
const rowValues = () => [...document.querySelectorAll('.font-bold')].map((el) => el.textContent);

describe('the balance provider', () => {
  it('loads at mount, every minute and when the window shows again, bypassing the cache', async () => {
    const { result, unmount } = renderHook(() => useBalance(), { wrapper });
    expect(result.current).toMatchObject({ balance: null, loading: true });
    await settle();
    expect(result.current).toMatchObject({ balance: { plan: 'wren' }, loading: false });
    expect(requests('/api/user/balance')).toHaveLength(1);
    expect(requests('/api/user/balance')[0]?.cache).toBe('no-store');

    await act(async () => vi.advanceTimersByTimeAsync(BALANCE_REFRESH_MS));
    expect(requests('/api/user/balance')).toHaveLength(2);
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('visible');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await settle();
    expect(requests('/api/user/balance')).toHaveLength(3);

    const refresh = result.current.refreshBalance;
    unmount();
    await act(async () => vi.advanceTimersByTimeAsync(3 * BALANCE_REFRESH_MS));
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(requests('/api/user/balance')).toHaveLength(3);
    expect(typeof refresh).toBe('function');
  });

  it('keeps the last balance through a failed load, and settles loading after a failed first one', async () => {
    answers = [json({ error: 'down' }, 503), () => Promise.reject(new TypeError('Failed to fetch')), json({ plan: 'kite' })];
    const { result } = renderHook(() => useBalance(), { wrapper });
    await settle();
    expect(result.current).toMatchObject({ balance: null, loading: false });
    expect(console.error).toHaveBeenCalledWith('Failed to load balance');
    await act(async () => expect(await result.current.refreshBalance()).toBeNull());
    expect(console.error).toHaveBeenCalledWith('Failed to load balance:', expect.any(TypeError));
    await act(async () => expect(await result.current.refreshBalance()).toEqual({ plan: 'kite' }));
    answers = [json({}, 500)];
    await act(async () => void (await result.current.refreshBalance()));
    expect(result.current.balance).toEqual({ plan: 'kite' });
  });

  it('is required by its hook', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useBalance())).toThrow('useBalance must be used within a BalanceProvider');
  });
});

describe('the balance card', () => {
  it('shows "..." until a balance arrives, then the time and credits', async () => {
    answers = [json({}, 500), json({}, 500), json({ plan: 'wren', transcription_minutes_remaining: 61.7, ai_credits_remaining: 7.46 })];
    render(<BalanceCard />, { wrapper });
    await settle();
    expect(rowValues()).toEqual(['...', '...']);
    await act(async () => vi.advanceTimersByTimeAsync(BALANCE_REFRESH_MS));
    expect(rowValues()).toEqual([`1${t}h 1.7${t}m`, '7.5']);
    expect(screen.getByText('Time left')).toBeTruthy();
  });

  it.each<[string, Partial<Balance>, string, string | null]>([
    ['a running trial', { trial_ends_at: '2030-01-01' }, 'Trial time', null],
    ['an unpaid trial without an end date', { trial_unpaid: true }, 'Trial time', null],
    ['a cancelled trial', { trial_ends_at: '2030-01-01', trial_cancelled: true }, 'Trial time', null],
    ['an allowance on hold', { free_plan_at: '2030-01-01' }, 'Time left', 'Your free hour and 25 AI credits arrive 24 hours after sign-up'],
    [
      'an account under review',
      { free_plan_at: '2030-01-01', free_hold_reason: 'review' },
      'Time left',
      'Account under review: if it confirms this is your only account, your transcription time and AI credits arrive 24 hours after registration',
    ],
  ])('labels %s', async (_case, fields, label, tooltip) => {
    answers = [json({ plan: 'wren', transcription_minutes_remaining: 0, ai_credits_remaining: 0, ...fields })];
    render(<BalanceCard />, { wrapper });
    await settle();
    expect(screen.getByText(label)).toBeTruthy();
    const markers = screen.queryAllByText('*');
    expect(markers.map((m) => m.getAttribute('title'))).toEqual(tooltip ? [tooltip, tooltip] : []);
  });

  it('asks for one extra load when it mounts', async () => {
    render(<BalanceCard />, { wrapper });
    await settle();
    expect(requests('/api/user/balance')).toHaveLength(2);
  });
});

describe('activating the full plan', () => {
  const open = async (fields: Partial<Balance>) => {
    answers = [json({ transcription_minutes_remaining: 0, ai_credits_remaining: 0, ...fields })];
    render(<ActivateFullPlanButton />, { wrapper });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Activate full plan now' }));
  };
  const switchRequests = () => requests('/api/polar/trial/switch');
  const toastTitles = () => currentToasts().map((toast) => [toast.title, toast.variant ?? 'default']);

  it.each([
    ['wren', 'Activate Wren plan now?', 'The first payment for your plan is taken now, and its 5\u00A0hours are added right away.'],
    ['kite', 'Activate Kite plan now?', 'The first payment for your plan is taken now, and its 20\u00A0hours are added right away.'],
    ['heron', 'Activate the full plan now?', 'The first payment for your plan is taken now, and its full hours are added right away.'],
  ])('names the %s plan in its confirmation', async (plan, title, description) => {
    await open({ plan, trial_ends_at: '2030-01-01' });
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByText(title)).toBeTruthy();
    // Compared as written: the query helpers would fold the no-break space into a blank.
    expect(screen.getByRole('dialog').textContent).toContain(description);
  });

  it('draws nothing for a cancelled trial', async () => {
    answers = [json({ plan: 'kite', trial_ends_at: '2030-01-01', trial_cancelled: true })];
    render(<ActivateFullPlanButton />, { wrapper });
    await settle();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('keeps the dialog open on a failed payment, so that a second press tries again', async () => {
    await open({ plan: 'kite', trial_ends_at: '2030-01-01' });
    answers = [json({ error: 'payment' }, 402), json({ error: 'x' }, 500)];
    fireEvent.click(screen.getByRole('button', { name: 'Activate' }));
    await settle();
    expect(toastTitles()).toEqual([['The payment did not go through', 'destructive']]);
    expect(console.error).toHaveBeenCalledWith('Trial switch failed:', 402);
    fireEvent.click(screen.getByRole('button', { name: 'Activate' }));
    await settle();
    expect(toastTitles()).toEqual([['Could not activate the full plan', 'destructive']]);
    expect(switchRequests().map((init) => init.method)).toEqual(['POST', 'POST']);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('ignores every request to close while the payment is taken', async () => {
    await open({ plan: 'wren', trial_ends_at: '2030-01-01' });
    let answer: (response: Response) => void = () => {};
    answers = [() => new Promise<Response>((resolve) => (answer = resolve))];
    fireEvent.click(screen.getByRole('button', { name: 'Activate' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Not now' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    answer(new Response('{}', { status: 500 }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes on success and reloads the balance 3, 6 and 12 s later, also once the button is gone', async () => {
    const onSwitched = vi.fn();
    answers = [json({ plan: 'wren', trial_ends_at: '2030-01-01' })];
    const view = render(
      <BalanceProvider>
        <Switchable onSwitched={onSwitched} />
      </BalanceProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Activate full plan now' }));
    answers = [json({ ok: true }), json({ plan: 'wren', trial_ends_at: null })];
    fireEvent.click(screen.getByRole('button', { name: 'Activate' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(toastTitles()).toEqual([['Your full plan is active', 'default']]);
    expect(onSwitched).toHaveBeenCalledOnce();
    const loads = () => requests('/api/user/balance').length;
    const before = loads();
    for (const [at, expected] of [[2_999, 0], [1, 1], [3_000, 2], [6_000, 3]] as const) {
      await act(async () => vi.advanceTimersByTimeAsync(at));
      expect(loads() - before).toBe(expected);
    }
    view.unmount();
  });
});

// Drops the button as the sidebar does once the balance shows no trial.
function Switchable({ onSwitched }: { onSwitched: () => void }) {
  const { balance } = useBalance();
  return balance?.trial_ends_at ? <ActivateFullPlanButton onSwitched={onSwitched} /> : <p>no trial</p>;
}
