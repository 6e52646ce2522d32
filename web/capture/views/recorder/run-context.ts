// What a run reads of its view while it goes: the session as the view's status hook has it and the view's
// balance, each as it stands when the run asks, not as it stood when the run began.
import { useRef } from 'react';

import { planOf, useBalance } from '../../../shell/account/balance';
import { useAuthStatus, type AuthStatusResult } from '../../../shell/session';
import type { BalanceReading, RunBalance } from '../../pipeline';

export interface RunContext {
  readAuth(): AuthStatusResult;
  readBalance(): BalanceReading;
  refreshBalance(): Promise<RunBalance | null>;
  /** The paywalls' plan: the balance's, or plover. */
  userPlan: string;
}

export function useRunContext(): RunContext {
  const auth = useAuthStatus();
  const { balance, loading, refreshBalance } = useBalance();
  const latest = useRef({ auth, balance, loading, refreshBalance });
  latest.current = { auth, balance, loading, refreshBalance };
  const stable = useRef<Omit<RunContext, 'userPlan'>>({
    readAuth: () => latest.current.auth,
    readBalance: () => ({ balance: latest.current.balance, loading: latest.current.loading }),
    refreshBalance: () => latest.current.refreshBalance(),
  });
  return { ...stable.current, userPlan: planOf(balance) };
}
