// What the limit paywall says and offers, from the plan, the trial state and the allowance that ran out.
import { accountHoldTexts, type Balance } from '../balance';

export type LimitType = 'transcription' | 'ai_credits';
export type PackSize = 'small' | 'medium' | 'large';

export interface TopUpPack {
  size: PackSize;
  /** Hours added on kite and on heron. */
  hours: { kite: number; heron: number };
  credits: number;
}

export const TOP_UP_PACKS: readonly TopUpPack[] = [
  { size: 'small', hours: { kite: 5, heron: 2.5 }, credits: 100 },
  { size: 'medium', hours: { kite: 10, heron: 5 }, credits: 250 },
  { size: 'large', hours: { kite: 20, heron: 10 }, credits: 500 },
];

export function packHours(pack: TopUpPack, plan: string): number {
  return plan === 'heron' ? pack.hours.heron : pack.hours.kite;
}

export interface PaywallSituation {
  /** Any value but "transcription" is the AI credits. */
  limitType: string;
  userPlan: string;
  isInsufficient: boolean;
  balance: Balance | null;
}

/** The one next step the paywall offers, in its footer or (top-up) below the texts. */
export type PaywallOffer = 'activate' | 'topup' | 'upgrade-plan' | 'free-trial' | 'upgrade-from' | 'none';

export function isTrialRunning({ balance, userPlan }: PaywallSituation): boolean {
  return Boolean(balance?.trial_ends_at) && balance?.trial_cancelled !== true && userPlan !== 'plover';
}

export function hasTrialOffer({ balance, userPlan }: PaywallSituation): boolean {
  return userPlan === 'plover' && balance?.trial_eligible === true;
}

/** The day the monthly limits reset, as "March 5, 2025" in the machine's time zone; null when unknown. */
export function resetDateText(balance: Balance | null): string | null {
  const text = balance?.usage_cycle?.reset_date;
  if (!text) return null;
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
}

export function paywallOffer(situation: PaywallSituation): PaywallOffer {
  const { userPlan, balance } = situation;
  const running = isTrialRunning(situation);
  switch (userPlan) {
    case 'kite':
    case 'heron':
      if (running) return 'activate';
      return balance?.trial_unpaid === true || balance?.trial_cancelled === true ? 'none' : 'topup';
    case 'wren':
      return running ? 'activate' : 'upgrade-plan';
    case 'plover':
      return hasTrialOffer(situation) ? 'free-trial' : 'upgrade-from';
    default:
      return running ? 'activate' : 'none';
  }
}

function ending(situation: PaywallSituation): string | null {
  const { balance, userPlan, limitType } = situation;
  if (isTrialRunning(situation)) {
    return `Activate the full plan to get its full ${limitType === 'transcription' ? 'hours' : 'AI credits'} now.`;
  }
  if (balance?.trial_unpaid === true) {
    return 'The first payment for your plan did not go through. Please check your card in Settings, on the Billing tab.';
  }
  const resetDate = resetDateText(balance);
  if (userPlan !== 'plover' && resetDate) return `Your limit will reset on ${resetDate}.`;
  return null;
}

const withEnding = (base: string, end: string | null) => (end ? `${base} ${end}` : base);

// The trial texts keep their line breaks; the hyphen of "7‑day" is a non-breaking one.
const TRIAL_LINE = 'Start a free 7\u2011day trial of Quellary plans';

export function paywallTexts(situation: PaywallSituation): { title: string; description: string } {
  const { limitType, userPlan, isInsufficient, balance } = situation;
  const transcription = limitType === 'transcription';

  if (userPlan === 'plover' && balance?.free_plan_at) {
    const { title, description } = accountHoldTexts(balance.free_hold_reason);
    return { title, description };
  }

  if (hasTrialOffer(situation)) {
    const first = transcription
      ? isInsufficient
        ? 'You need more transcription time than you have left.'
        : "You've used all your transcription time this month."
      : isInsufficient
        ? 'You need more AI credits than you have left.'
        : "You've used all your AI credits this month.";
    return {
      title: transcription ? 'Get more transcription time free for 7 days' : 'Get more AI credits free for 7 days',
      description: [first, TRIAL_LINE, transcription ? 'to get more transcription time.' : 'to get more AI credits.'].join('\n'),
    };
  }

  const end = ending(situation);
  if (transcription && isInsufficient) {
    const base = "You don't have enough transcription time for this file.";
    return {
      title: 'Not enough transcription time',
      description:
        userPlan === 'plover'
          ? `${base} With enough balance, Quellary transcribes files up to 8 hours long.`
          : withEnding(base, end),
    };
  }
  if (transcription) {
    return {
      title: 'Monthly limit reached',
      description: withEnding("You've used all your transcription hours for this month.", end),
    };
  }
  if (isInsufficient) {
    return { title: 'Not enough AI credits', description: withEnding("You don't have enough AI credits.", end) };
  }
  return { title: 'AI credits exhausted', description: withEnding("You've used all your AI credits for this month.", end) };
}
