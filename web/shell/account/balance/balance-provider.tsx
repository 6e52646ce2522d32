import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';

import { apiFetch } from '../../session';

/** The service's record of the user's plan, time and credits left, and trial state; kept whole, as received. */
export interface Balance {
  plan?: string;
  /** Minutes; may carry a fraction. */
  transcription_minutes_remaining?: number;
  ai_credits_remaining?: number;
  /** Set while a trial of a paid plan runs. */
  trial_ends_at?: string | null;
  trial_unpaid?: boolean;
  trial_cancelled?: boolean;
  trial_eligible?: boolean;
  /** Set while the free allowance is on hold. */
  free_plan_at?: string | null;
  free_hold_reason?: string;
  usage_cycle?: { reset_date?: string };
  is_returning_user?: boolean;
  welcome_back_shown?: boolean;
  [field: string]: unknown;
}

export interface BalanceValue {
  /** The last balance received; null until a load has succeeded. */
  balance: Balance | null;
  /** True until the first load has settled. */
  loading: boolean;
  /** Loads now; the new balance, or null when the load failed. One identity for the provider's life. */
  refreshBalance: () => Promise<Balance | null>;
}

export const BALANCE_REFRESH_MS = 60_000;

const BalanceContext = createContext<BalanceValue | null>(null);

/**
 * Keeps the balance fresh for everything inside it: a load at mount, every minute, and each time the window
 * becomes visible again (back from a checkout in the browser). Loads are not merged: the last answer wins.
 */
export function BalanceProvider({ children }: { children: ReactNode }) {
  const [balance, setBalance] = useState<Balance | null>(null);
  const [loading, setLoading] = useState(true);

  const refreshBalance = useCallback(async (): Promise<Balance | null> => {
    try {
      const response = await apiFetch('/api/user/balance', { cache: 'no-store' });
      if (!response.ok) {
        console.error('Failed to load balance');
        return null;
      }
      const received = (await response.json()) as Balance;
      setBalance(received);
      return received;
    } catch (error) {
      console.error('Failed to load balance:', error);
      return null;
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshBalance();
    const timer = setInterval(() => void refreshBalance(), BALANCE_REFRESH_MS);
    const onVisibility = () => {
      if (document.visibilityState === 'visible') void refreshBalance();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [refreshBalance]);

  const value = useMemo(() => ({ balance, loading, refreshBalance }), [balance, loading, refreshBalance]);
  return <BalanceContext.Provider value={value}>{children}</BalanceContext.Provider>;
}

export function useBalance(): BalanceValue {
  const value = useContext(BalanceContext);
  if (!value) throw new Error('useBalance must be used within a BalanceProvider');
  return value;
}

/** The plan a view goes by: the balance's, or plover while there is none. */
export function planOf(balance: Balance | null): string {
  return typeof balance?.plan === 'string' && balance.plan !== '' ? balance.plan : 'plover';
}
