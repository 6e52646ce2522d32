// The accounts of the local service: one test user per plan, each with its own token and balance.

export const PLANS = ['plover', 'wren', 'kite', 'heron'] as const;
export type Plan = (typeof PLANS)[number];

export interface Account {
  userId: string;
  email: string;
  name: string;
  plan: Plan;
  token: string;
}

/** The balance record as the service answers it. */
export interface Balance {
  plan: string;
  transcription_minutes_remaining: number;
  ai_credits_remaining: number;
  trial_ends_at: string | null;
  trial_unpaid: boolean;
  trial_cancelled: boolean;
  trial_eligible: boolean;
  free_plan_at: string | null;
  free_hold_reason?: string;
  usage_cycle: { reset_date: string };
  is_returning_user: boolean;
  welcome_back_shown: boolean;
  [field: string]: unknown;
}

const NAMES: Record<Plan, string> = { plover: 'Pia Plover', wren: 'Wim Wren', kite: 'Kai Kite', heron: 'Hana Heron' };

export const ACCOUNTS: readonly Account[] = PLANS.map((plan) => ({
  userId: `user-${plan}`,
  email: `${plan}@quellary.test`,
  name: NAMES[plan],
  plan,
  token: `local-token-${plan}`,
}));

export function accountOfPlan(plan: string): Account | undefined {
  return ACCOUNTS.find((account) => account.plan === plan);
}

export function accountOfToken(token: string): Account | undefined {
  return ACCOUNTS.find((account) => account.token === token);
}

const MINUTES: Record<Plan, number> = { plover: 30, wren: 600, kite: 1800, heron: 6000 };
const CREDITS: Record<Plan, number> = { plover: 10, wren: 200, kite: 1000, heron: 5000 };

/** The balance each account starts with, reset_date a month after `now`. */
export function initialBalance(plan: Plan, now: Date): Balance {
  const reset = new Date(now);
  reset.setUTCMonth(reset.getUTCMonth() + 1);
  return {
    plan,
    transcription_minutes_remaining: MINUTES[plan],
    ai_credits_remaining: CREDITS[plan],
    trial_ends_at: null,
    trial_unpaid: false,
    trial_cancelled: false,
    trial_eligible: plan === 'plover',
    free_plan_at: null,
    usage_cycle: { reset_date: reset.toISOString() },
    is_returning_user: false,
    welcome_back_shown: false,
  };
}
