// Low-balance warnings: after a job that spent time or credits, call the function of useLowBalanceWarning (or
// warnIfBalanceLow with the balance and its reload) with "time" or "ai".
export {
  checkLowBalance,
  lowCreditsMessage,
  lowTimeMessage,
  markWarningShown,
  WARNING_KEYS,
  wasWarningShown,
} from './low-balance';
export type { LowBalanceCrossing, WarningKind } from './low-balance';
export { useLowBalanceWarning } from './use-low-balance-warning';
export { warnIfBalanceLow, warnIfTimeCrossed, type ShowWarning } from './warn-after-job';
export type { BalanceAccess, BalanceAmounts } from './warn-after-job';
