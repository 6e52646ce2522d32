export { ActivateFullPlanButton } from './activate-full-plan-button';
export type { ActivateFullPlanButtonProps } from './activate-full-plan-button';
export { BalanceCard } from './balance-card';
export { BALANCE_REFRESH_MS, BalanceProvider, planOf, useBalance } from './balance-provider';
export type { Balance, BalanceValue } from './balance-provider';
export {
  accountHoldTexts,
  formatCredits,
  formatTimeLeft,
  PLAN_ACTIVATION_HOURS,
  planActivation,
  TRIAL_HOURS,
} from './balance-texts';
export type { AccountHoldTexts, PlanActivation } from './balance-texts';
