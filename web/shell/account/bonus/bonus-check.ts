// The referral bonus, checked against the value this machine last saw. The keys outlast sign-outs: the first
// check on a machine only records where the bonus stands, and once the toast has been shown the service is
// never asked again.
import { apiFetch } from '../../session';
import { toast } from '../../toast';

export const LAST_KNOWN_BONUS_KEY = 'last_known_bonus_hours';
export const REFERRAL_BONUS_SHOWN_KEY = 'referral_bonus_shown';

/** The service's `bonus_hours`: a number, or text read by the number it begins with; nothing at all is 0. */
export function readBonusHours(value: unknown): number {
  if (value === undefined || value === null || value === '' || value === 0) return 0;
  if (typeof value === 'number') return value;
  return Number.parseFloat(String(value));
}

async function check(previous: number | undefined): Promise<void> {
  try {
    const response = await apiFetch('/api/user/bonus');
    if (!response.ok) return;
    const body = (await response.json()) as { bonus_hours?: unknown } | null;
    const current = readBonusHours(body?.bonus_hours);
    localStorage.setItem(LAST_KNOWN_BONUS_KEY, String(current));
    // Read again now: a check that overlapped this one may have shown the toast meanwhile.
    if (previous !== undefined && current > previous && current > 0 && localStorage.getItem(REFERRAL_BONUS_SHOWN_KEY) === null) {
      localStorage.setItem(REFERRAL_BONUS_SHOWN_KEY, 'true');
      toast({ title: 'Bonus awarded', description: 'Referral bonus added to your account', variant: 'default' });
    }
  } catch (error) {
    console.error('Failed to check bonus hours:', error);
  }
}

/** Runs on every new balance record. */
export async function checkReferralBonus(): Promise<void> {
  const lastKnown = localStorage.getItem(LAST_KNOWN_BONUS_KEY);
  if (lastKnown === null) return check(undefined);
  if (localStorage.getItem(REFERRAL_BONUS_SHOWN_KEY) !== null) return;
  return check(Number.parseFloat(lastKnown));
}
