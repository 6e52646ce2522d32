import { beforeEach, describe, expect, it, vi } from 'vitest';

import { currentToasts, dismissToast } from '../../toast/toast-store';
import {
  checkLowBalance,
  lowCreditsMessage,
  lowTimeMessage,
  markWarningShown,
  WARNING_KEYS,
  wasWarningShown,
} from './low-balance';
import { warnIfBalanceLow } from './warn-after-job';

beforeEach(() => {
  localStorage.clear();
  dismissToast();
});

describe('checkLowBalance', () => {
  it.each([
    ['35 → 25 minutes', [35, 25, 50, 50], { timeMinutes: 30 }],
    ['12 → 9 minutes', [12, 9, 50, 50], { timeMinutes: 10 }],
    ['40 → 5 minutes reports only the lower threshold', [40, 5, 50, 50], { timeMinutes: 10 }],
    ['30 → 29.5 minutes (old equals the threshold)', [30, 29.5, 50, 50], { timeMinutes: 30 }],
    ['10 → 10 minutes', [10, 10, 50, 50], {}],
    ['28 → 20 minutes, already below 30', [28, 20, 50, 50], {}],
    ['6 → 4 credits', [0, 0, 6, 4], { aiCredits: 5 }],
    ['12 → 3 credits reports only the lower threshold', [0, 0, 12, 3], { aiCredits: 5 }],
    ['11 → 9 credits', [0, 0, 11, 9], { aiCredits: 10 }],
    ['both kinds at once', [31, 29, 10, 9], { timeMinutes: 30, aiCredits: 10 }],
    ['growth', [5, 100, 1, 100], {}],
  ] as const)('%s', (_name, [oldMin, newMin, oldCred, newCred], expected) => {
    expect(checkLowBalance(oldMin, newMin, oldCred, newCred)).toEqual(expected);
  });

  it('writes the warnings with their threshold', () => {
    expect(lowTimeMessage(30)).toBe('Less than 30 minutes of transcription time left');
    expect(lowCreditsMessage(5)).toBe('Less than 5 AI credits left');
  });
});

describe('the once-only flags', () => {
  it.each([
    [30, 'time', WARNING_KEYS.TIME_30, 'warning_time_30_shown'],
    [10, 'time', WARNING_KEYS.TIME_10, 'warning_time_10_shown'],
    [7, 'time', WARNING_KEYS.TIME_10, 'warning_time_10_shown'],
    [10, 'ai', WARNING_KEYS.AI_10, 'warning_ai_10_shown'],
    [5, 'ai', WARNING_KEYS.AI_5, 'warning_ai_5_shown'],
  ] as const)('threshold %s of kind %s is kept under %s', (threshold, kind, key, storageKey) => {
    expect(key).toBe(storageKey);
    expect(wasWarningShown(threshold, kind)).toBe(false);
    markWarningShown(threshold, kind);
    expect(localStorage.getItem(storageKey)).toBe('true');
    expect(wasWarningShown(threshold, kind)).toBe(true);
  });

  it('counts only the exact text "true" as shown', () => {
    localStorage.setItem('warning_ai_5_shown', 'TRUE');
    expect(wasWarningShown(5, 'ai')).toBe(false);
  });
});

describe('warnIfBalanceLow, after a job', () => {
  const balance = (minutes: number | undefined, credits: number) => ({
    transcription_minutes_remaining: minutes,
    ai_credits_remaining: credits,
  });
  const shown = () => currentToasts().filter((t) => t.open).map((t) => [t.title, t.description, t.variant]);

  it('warns once per flag, across jobs and users, and only about its own kind', async () => {
    await warnIfBalanceLow('time', { balance: balance(35, 12), refreshBalance: async () => balance(25, 3) });
    expect(shown()).toEqual([['Low balance', 'Less than 30 minutes of transcription time left', 'default']]);
    expect(localStorage.getItem('warning_time_30_shown')).toBe('true');
    expect(localStorage.getItem('warning_ai_5_shown')).toBeNull();

    dismissToast();
    // The balance grew again (a new month, another user) and dropped below 30 once more: the flag holds.
    await warnIfBalanceLow('time', { balance: balance(600, 12), refreshBalance: async () => balance(20, 12) });
    expect(shown()).toEqual([]);

    await warnIfBalanceLow('ai', { balance: balance(20, 12), refreshBalance: async () => balance(20, 3) });
    expect(shown()).toEqual([['Low AI credits', 'Less than 5 AI credits left', 'default']]);
  });

  it('warns about nothing when the reload fails, or when the new minutes are not a number', async () => {
    const refresh = vi.fn(async () => null);
    await warnIfBalanceLow('time', { balance: balance(35, 12), refreshBalance: refresh });
    await warnIfBalanceLow('ai', { balance: balance(35, 12), refreshBalance: refresh });
    await warnIfBalanceLow('time', { balance: balance(35, 12), refreshBalance: async () => balance(undefined, 12) });
    expect(refresh).toHaveBeenCalledTimes(2);
    expect(shown()).toEqual([]);
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it('reads a missing balance before the job as nothing left', async () => {
    await warnIfBalanceLow('time', { balance: null, refreshBalance: async () => balance(5, 1) });
    expect(shown()).toEqual([]);
  });
});
