import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { fakeService } from '../../../test/fake-service';
import { currentToasts, dismissToast } from '../../toast/toast-store';
import { BalanceProvider, useBalance } from '../balance';
import { BonusNotifier } from './bonus-notifier';

beforeEach(() => {
  localStorage.clear();
  dismissToast();
});
afterEach(() => vi.unstubAllGlobals());

it('checks on every new balance and toasts when the bonus grew since the last one', async () => {
  let hours = 0;
  const service = fakeService({
    'GET /api/user/balance': () => Response.json({ plan: 'kite' }),
    'GET /api/user/bonus': () => Response.json({ bonus_hours: hours }),
  });
  let refresh: () => Promise<unknown> = async () => null;
  function Reload() {
    refresh = useBalance().refreshBalance;
    return null;
  }
  render(
    <BalanceProvider>
      <BonusNotifier />
      <Reload />
    </BalanceProvider>,
  );
  await vi.waitFor(() => expect(localStorage.getItem('last_known_bonus_hours')).toBe('0'));
  hours = 2.5;
  await act(() => refresh());
  await vi.waitFor(() => expect(currentToasts().some((t) => t.open && t.title === 'Bonus awarded')).toBe(true));
  const asked = service.sent('GET /api/user/bonus').length;
  await act(() => refresh());
  expect(service.sent('GET /api/user/bonus')).toHaveLength(asked);
});
