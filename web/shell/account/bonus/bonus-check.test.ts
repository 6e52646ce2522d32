import { beforeEach, describe, expect, it, vi } from 'vitest';

import { toast } from '../../toast';
import { currentToasts, dismissToast } from '../../toast/toast-store';
import { checkReferralBonus, readBonusHours } from './bonus-check';

vi.mock('../../toast', async (original) => {
  const actual = await original<typeof import('../../toast')>();
  return { ...actual, toast: vi.fn(actual.toast) };
});

const bonusToasts = () => currentToasts().filter((t) => t.open && t.title === 'Bonus awarded');

// The service's answers to the bonus requests, in order; each request takes the next.
function serviceAnswers(...answers: Array<() => Response>) {
  const fetch = vi.fn(async (_input: RequestInfo | URL) => {
    const next = answers.shift();
    if (!next) throw new Error('no more answers scripted');
    return next();
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}
const bonus = (value: unknown) => () => Response.json({ bonus_hours: value });

beforeEach(() => {
  localStorage.clear();
  dismissToast();
  vi.unstubAllGlobals();
  vi.mocked(toast).mockClear();
});

describe('readBonusHours', () => {
  it.each([
    [undefined, 0],
    [null, 0],
    ['', 0],
    [0, 0],
    [2.5, 2.5],
    ['  4.5 hours', 4.5],
    ['lots', Number.NaN],
  ])('reads %j as %s', (value, hours) => {
    expect(readBonusHours(value)).toBe(hours);
  });
});

describe('checkReferralBonus', () => {
  it('records the first value without a toast, then toasts once when the bonus grows, and never asks again', async () => {
    const fetch = serviceAnswers(bonus(5), bonus(5), bonus('7.5'));
    await checkReferralBonus();
    expect(localStorage.getItem('last_known_bonus_hours')).toBe('5');
    await checkReferralBonus();
    expect(bonusToasts()).toEqual([]);

    await checkReferralBonus();
    expect(localStorage.getItem('last_known_bonus_hours')).toBe('7.5');
    expect(localStorage.getItem('referral_bonus_shown')).toBe('true');
    expect(bonusToasts().map((t) => [t.description, t.variant])).toEqual([['Referral bonus added to your account', 'default']]);

    await checkReferralBonus();
    expect(fetch).toHaveBeenCalledTimes(3);
    expect(String(fetch.mock.calls[0]?.[0])).toMatch(/\/api\/user\/bonus$/);
  });

  it.each([
    ['a fall', '5', 3, '3'],
    ['no change', '2.5', 2.5, '2.5'],
    ['a growth from a stored NaN', 'NaN', 4, '4'],
  ])('shows nothing on %s, and keeps the new value', async (_name, stored, answer, kept) => {
    localStorage.setItem('last_known_bonus_hours', stored);
    serviceAnswers(bonus(answer));
    await checkReferralBonus();
    expect(localStorage.getItem('last_known_bonus_hours')).toBe(kept);
    expect(bonusToasts()).toEqual([]);
  });

  it('stores nothing on an error status, a body that is not JSON or a network failure', async () => {
    localStorage.setItem('last_known_bonus_hours', '0');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    serviceAnswers(
      () => Response.json({ bonus_hours: 9 }, { status: 500 }),
      () => new Response('<html>', { status: 200 }),
      () => {
        throw new TypeError('Failed to fetch');
      },
    );
    for (let i = 0; i < 3; i++) await checkReferralBonus();
    expect(localStorage.getItem('last_known_bonus_hours')).toBe('0');
    expect(errors.mock.calls.map((call) => call[0])).toEqual(['Failed to check bonus hours:', 'Failed to check bonus hours:']);
    expect(bonusToasts()).toEqual([]);
  });

  it('shows the toast once when two checks overlap', async () => {
    localStorage.setItem('last_known_bonus_hours', '0');
    serviceAnswers(bonus(2), bonus(2));
    await Promise.all([checkReferralBonus(), checkReferralBonus()]);
    expect(localStorage.getItem('referral_bonus_shown')).toBe('true');
    expect(toast).toHaveBeenCalledTimes(1);
  });
});
