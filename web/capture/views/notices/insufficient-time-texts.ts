// What the insufficient-time paywall says and offers, from its amounts, the plan and the account's trial state.
import { accountHoldTexts, planActivation, TRIAL_HOURS, type Balance, type PlanActivation } from '../../../shell/account/balance';

/** Every ordinary space as a no-break space, so that an amount never breaks across lines. */
export function noBreakSpaces(text: string): string {
  return text.replace(/ /g, '\u00a0');
}

/** Minutes as "45 min", "2 h" or "2 h 5 min", rounded to the nearest whole minute (a half up). */
export function formatMinutes(minutes: number): string {
  const m = Math.round(minutes);
  if (!(m >= 60)) return `${m} min`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h} h` : `${h} h ${r} min`;
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * The reset date as "March 5, 2025" in the local time zone. A date without a time is that day where the user
 * is (read as UTC midnight it would be the day before west of UTC); text that is no date gives null.
 */
export function resetDateText(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  const dateOnly = DATE_ONLY.exec(value);
  const date = dateOnly
    ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3]))
    : new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
}

const isSet = (value: unknown) => Boolean(value);

export interface ShortfallSituation {
  /** Minutes; 0 or less when unknown. */
  fileDuration: number;
  /** Minutes. */
  remainingTime: number;
  userPlan: string;
  balance: Balance | null;
}

export type ShortfallFooter =
  | { kind: 'activate'; label: string | null }
  | { kind: 'upgrade'; label: string }
  | { kind: 'none' };

export interface ShortfallContent {
  title: string;
  /** Line breaks are the text's own; an empty line separates paragraphs. */
  body: string;
  topUps: boolean;
  footer: ShortfallFooter;
}

export function isTrialRunning({ balance, userPlan }: ShortfallSituation): boolean {
  return isSet(balance?.trial_ends_at) && !isSet(balance?.trial_cancelled) && userPlan !== 'plover';
}

function activationOf(situation: ShortfallSituation): PlanActivation | undefined {
  return isTrialRunning(situation) ? planActivation(situation.userPlan) : undefined;
}

/** The words and offers of the paywall; `startingPrice` is the lowest monthly price, as "$10". */
export function shortfallContent(situation: ShortfallSituation, startingPrice: string): ShortfallContent {
  const { fileDuration, remainingTime, userPlan, balance } = situation;
  const running = isTrialRunning(situation);
  const trialOffer = userPlan === 'plover' && isSet(balance?.trial_eligible);
  const hold = userPlan === 'plover' && isSet(balance?.free_plan_at);
  const activation = activationOf(situation);
  const holdTexts = hold ? accountHoldTexts(balance?.free_hold_reason) : null;
  const F = formatMinutes(fileDuration);
  const R = formatMinutes(remainingTime);

  const title = holdTexts
    ? holdTexts.title
    : trialOffer
      ? 'Get more transcription time free for 7 days'
      : activation
        ? 'Trial time isn’t enough'
        : 'Not enough transcription time';

  let body: string;
  if (activation) {
    const T = noBreakSpaces(`${TRIAL_HOURS} transcription`);
    const first =
      fileDuration > 0
        ? `The free trial includes only ${T} hours. You need ${noBreakSpaces(F)}, but you only have ${noBreakSpaces(R)} remaining.`
        : `The free trial includes only ${T} hours. You only have ${noBreakSpaces(R)} remaining right now.`;
    const second = `The full ${activation.name} plan gives ${activation.hours}\u00a0hours/month. Activate your ${activation.name} plan now to get them.`;
    body = `${first}\n\n${second}`;
  } else if (holdTexts) {
    body = holdTexts.description;
  } else if (trialOffer) {
    const need = fileDuration > 0 ? `You need ${F}, but you have only ${R} left.` : `You have only ${R} left, and this is longer.`;
    body = `${need}\nStart a free 7\u2011day trial of Quellary plans\nto get more transcription time.`;
  } else {
    const resetDate = resetDateText(balance?.usage_cycle?.reset_date);
    const ending = running
      ? 'Activate the full plan to get its full hours now.'
      : isSet(balance?.trial_unpaid)
        ? 'The first payment for your plan did not go through. Please check your card in Settings, on the Billing tab.'
        : userPlan === 'plover'
          ? 'With enough balance, Quellary transcribes files up to 8 hours long.'
          : resetDate
            ? `Your limit will reset on ${resetDate}.`
            : 'Your limit will reset soon.';
    body =
      `This file is ${fileDuration.toFixed(1)} minutes long, but you only have ${remainingTime.toFixed(1)} minutes remaining this month.` +
      `\n\n${ending}`;
  }

  const topUps =
    !running &&
    !isSet(balance?.trial_unpaid) &&
    !isSet(balance?.trial_cancelled) &&
    (userPlan === 'kite' || userPlan === 'heron');

  let footer: ShortfallFooter = { kind: 'none' };
  if (running) {
    footer = { kind: 'activate', label: activation ? `Activate ${activation.name} plan` : null };
  } else if (userPlan === 'plover') {
    footer = { kind: 'upgrade', label: isSet(balance?.trial_eligible) ? 'Get free trial' : `Upgrade from ${startingPrice}/mo` };
  } else if (userPlan === 'wren') {
    footer = { kind: 'upgrade', label: 'Upgrade plan' };
  }

  return { title, body, topUps, footer };
}

/** The minutes of the file as the funnel reports them: one decimal, a half rounding up. */
export function fileMinutesOf(fileDuration: number): number {
  return Math.round(fileDuration * 10) / 10;
}
