// What the interface writes about a balance: the time and credits left, the account-hold texts, and the plans
// that a trial can be turned into.

/** Transcription hours that the free trial includes. */
export const TRIAL_HOURS = 3;

export interface PlanActivation {
  name: string;
  hours: number;
}

/** The full monthly hours of each plan that can be activated from its trial. */
export const PLAN_ACTIVATION_HOURS: Readonly<Record<string, PlanActivation>> = {
  wren: { name: 'Wren', hours: 5 },
  kite: { name: 'Kite', hours: 20 },
};

export function planActivation(plan: string | undefined): PlanActivation | undefined {
  return plan !== undefined && Object.hasOwn(PLAN_ACTIVATION_HOURS, plan) ? PLAN_ACTIVATION_HOURS[plan] : undefined;
}

export interface AccountHoldTexts {
  title: string;
  description: string;
  tooltip: string;
}

export function accountHoldTexts(reason: unknown): AccountHoldTexts {
  if (reason === 'review') {
    return {
      title: 'Your account is under review',
      description:
        'Quellary allows one account per person, and some accounts need a manual review. If the review confirms this is your only account, your transcription time and AI credits will be added 24 hours after registration.',
      tooltip:
        'Account under review: if it confirms this is your only account, your transcription time and AI credits arrive 24 hours after registration',
    };
  }
  return {
    title: 'Your free hour is on its way',
    description: 'Your free 1 hour of transcription and 25 AI credits will be added 24 hours after sign-up.',
    tooltip: 'Your free hour and 25 AI credits arrive 24 hours after sign-up',
  };
}

const THIN_SPACE = '\u2009';

// A remainder such as 61.7 % 60 carries binary noise (1.7000000000000028); twelve significant digits keep every
// fraction a balance really has and drop the noise. Written out in plain decimals, never in exponent form.
function plainDecimal(value: number): string {
  const cleaned = Number(value.toPrecision(12));
  const text = String(cleaned);
  if (!/e/i.test(text)) return text;
  return cleaned.toFixed(20).replace(/\.?0+$/, '');
}

/** "2 h 5 m" for 125 minutes, "45 m" for 45; the minutes keep their fraction. */
export function formatTimeLeft(minutes: number): string {
  const hours = Math.floor(minutes / 60);
  const rest = plainDecimal(minutes % 60);
  return hours > 0 ? `${hours}${THIN_SPACE}h ${rest}${THIN_SPACE}m` : `${rest}${THIN_SPACE}m`;
}

/** Whole credits as they are; any other amount to one decimal, a tie going to the larger value. */
export function formatCredits(credits: number): string {
  if (Number.isInteger(credits)) return String(credits);
  return String(Math.round(Number((credits * 10).toPrecision(12))) / 10);
}
