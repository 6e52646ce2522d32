import { useCallback, useRef } from 'react';

import { useBalance } from '../balance';
import type { WarningKind } from './low-balance';
import { warnIfBalanceLow } from './warn-after-job';

/**
 * For the views that run jobs: a function to call once a job that spent time ("time") or credits ("ai") has
 * succeeded. It reads the balance as it is at that moment, not as it was when the job started.
 */
export function useLowBalanceWarning(): (kind: WarningKind) => Promise<void> {
  const value = useBalance();
  const latest = useRef(value);
  latest.current = value;
  return useCallback((kind: WarningKind) => warnIfBalanceLow(kind, latest.current), []);
}
