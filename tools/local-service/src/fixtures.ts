// The accounts of the local service: one test user per plan, and users whose balance shows one state of a
// trial or of the free allowance, each with its own token and balance.

export const PLANS = ['plover', 'wren', 'kite', 'heron'] as const;
export type Plan = (typeof PLANS)[number];

export interface Account {
  /** The fixture's name: the plan for the four plain accounts, else the plan and the state it shows. */
  id: string;
  userId: string;
  email: string;
  name: string;
  plan: Plan;
  token: string;
  /** What the sign-in page says the account shows. */
  shows: string;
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

interface Fixture {
  id: string;
  plan: Plan;
  name: string;
  shows: string;
  /** Fields over the plan's balance; dates are days from now. */
  balance?: (now: Date) => Partial<Balance>;
}

const inDays = (now: Date, days: number) => new Date(now.getTime() + days * 86_400_000).toISOString();

const FIXTURES: readonly Fixture[] = [
  { id: 'plover', plan: 'plover', name: 'Pia Plover', shows: 'the free plan; a trial can still be started' },
  { id: 'wren', plan: 'wren', name: 'Wim Wren', shows: 'the Wren plan' },
  { id: 'kite', plan: 'kite', name: 'Kai Kite', shows: 'the Kite plan' },
  { id: 'heron', plan: 'heron', name: 'Hana Heron', shows: 'the Heron plan' },
  {
    id: 'plover-trial',
    plan: 'plover',
    name: 'Pete Plover',
    shows: 'a free plan with a trial date: the upgrade button',
    balance: (now) => ({ trial_ends_at: inDays(now, 5), trial_eligible: false }),
  },
  {
    id: 'wren-trial',
    plan: 'wren',
    name: 'Wanda Wren',
    shows: 'a Wren trial that can be activated',
    balance: (now) => ({ trial_ends_at: inDays(now, 5), transcription_minutes_remaining: 180, ai_credits_remaining: 25 }),
  },
  {
    id: 'kite-trial-unpaid',
    plan: 'kite',
    name: 'Kim Kite',
    shows: 'a Kite trial whose payment fails (402 on activation)',
    balance: (now) => ({ trial_ends_at: inDays(now, 2), trial_unpaid: true, transcription_minutes_remaining: 95.5 }),
  },
  {
    id: 'kite-trial-cancelled',
    plan: 'kite',
    name: 'Kit Kite',
    shows: 'a cancelled Kite trial: no plan button',
    balance: (now) => ({ trial_ends_at: inDays(now, 3), trial_cancelled: true, transcription_minutes_remaining: 120 }),
  },
  {
    id: 'heron-trial',
    plan: 'heron',
    name: 'Hal Heron',
    shows: 'a Heron trial: activation without hours named',
    balance: (now) => ({ trial_ends_at: inDays(now, 6), transcription_minutes_remaining: 180 }),
  },
  {
    id: 'plover-hold',
    plan: 'plover',
    name: 'Paula Plover',
    shows: 'a free allowance on hold',
    balance: (now) => ({ free_plan_at: inDays(now, 1), transcription_minutes_remaining: 0, ai_credits_remaining: 0 }),
  },
  {
    id: 'plover-review',
    plan: 'plover',
    name: 'Pat Plover',
    shows: 'an account under review',
    balance: (now) => ({
      free_plan_at: inDays(now, 1),
      free_hold_reason: 'review',
      transcription_minutes_remaining: 0,
      ai_credits_remaining: 0,
    }),
  },
  {
    id: 'wren-fractions',
    plan: 'wren',
    name: 'Will Wren',
    shows: 'fractions of minutes and credits (1 h 1.7 m, 12.3)',
    balance: () => ({ transcription_minutes_remaining: 61.7, ai_credits_remaining: 12.34 }),
  },
];

export const ACCOUNTS: readonly Account[] = FIXTURES.map(({ id, plan, name, shows }) => ({
  id,
  userId: `user-${id}`,
  email: `${id}@quellary.test`,
  name,
  plan,
  token: `local-token-${id}`,
  shows,
}));

export function accountOf(id: string): Account | undefined {
  return ACCOUNTS.find((account) => account.id === id);
}

/** The plain account of a plan. */
export function accountOfPlan(plan: string): Account | undefined {
  return ACCOUNTS.find((account) => account.id === plan && account.plan === plan);
}

export function accountOfToken(token: string): Account | undefined {
  return ACCOUNTS.find((account) => account.token === token);
}

const MINUTES: Record<Plan, number> = { plover: 30, wren: 600, kite: 1800, heron: 6000 };
const CREDITS: Record<Plan, number> = { plover: 10, wren: 200, kite: 1000, heron: 5000 };

/** The balance each plain account of a plan starts with, reset_date a month after `now`. */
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

/** The balance an account starts with: its plan's, with the state that the account shows. */
export function initialBalanceOf(account: Account, now: Date): Balance {
  const fixture = FIXTURES.find((f) => f.id === account.id);
  return { ...initialBalance(account.plan, now), ...(fixture?.balance?.(now) ?? {}) };
}

/** The full monthly hours that activating a trial adds. */
export const ACTIVATION_HOURS: Record<Plan, number> = { plover: 0, wren: 5, kite: 20, heron: 100 };
