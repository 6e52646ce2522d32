import { useEffect } from 'react';

import { useBalance } from '../balance';
import { checkReferralBonus } from './bonus-check';

/** Draws nothing: on every new balance record it checks whether a referral bonus has arrived. */
export function BonusNotifier() {
  const { balance, loading } = useBalance();
  useEffect(() => {
    if (!loading && balance) void checkReferralBonus();
  }, [balance, loading]);
  return null;
}
