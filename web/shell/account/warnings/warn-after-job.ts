import { toast } from '../../toast';
import {
  checkLowBalance,
  lowCreditsMessage,
  lowTimeMessage,
  markWarningShown,
  wasWarningShown,
  type WarningKind,
} from './low-balance';

/** The two amounts of a balance record that the warnings read. */
export interface BalanceAmounts {
  transcription_minutes_remaining?: unknown;
  ai_credits_remaining?: unknown;
}

/** What a view holds of the balance: the record now, and the reload that resolves to the new one (null if it failed). */
export interface BalanceAccess<B extends BalanceAmounts> {
  balance: B | null;
  refreshBalance: () => Promise<B | null>;
}

const amount = (value: unknown): number => (typeof value === 'number' ? value : 0);

/** Where a warning is shown: the toaster, or a caller's own way to it. */
export type ShowWarning = (title: string, description: string) => void;

const toWarningToast: ShowWarning = (title, description) => toast({ title, description, variant: 'default' });

// Tested, shown and recorded in one step, so that two jobs finishing together show a warning once.
function showOnce(threshold: number, kind: WarningKind, show: ShowWarning): void {
  if (wasWarningShown(threshold, kind)) return;
  if (kind === 'time') show('Low balance', lowTimeMessage(threshold));
  else show('Low AI credits', lowCreditsMessage(threshold));
  markWarningShown(threshold, kind);
}

/**
 * The time warning for a transcription that took the minutes left from `before` to `after`: shown once for
 * the threshold it crossed, if any.
 */
export function warnIfTimeCrossed(before: number, after: number, show: ShowWarning = toWarningToast): void {
  const { timeMinutes } = checkLowBalance(before, after, 0, 0);
  if (timeMinutes !== undefined) showOnce(timeMinutes, 'time', show);
}

/**
 * What a view runs after a job that spent time ("time": a finished transcription) or credits ("ai": a summary,
 * an answer, a translation): reload the balance, and warn once if the job took it below a threshold. A failed
 * reload keeps the record held before, so it crosses nothing.
 */
export async function warnIfBalanceLow<B extends BalanceAmounts>(
  kind: WarningKind,
  { balance, refreshBalance }: BalanceAccess<B>,
): Promise<void> {
  const oldMinutes = amount(balance?.transcription_minutes_remaining);
  const oldCredits = amount(balance?.ai_credits_remaining);
  const after = (await refreshBalance()) ?? balance;

  if (kind === 'time') {
    const newMinutes = after?.transcription_minutes_remaining;
    if (typeof newMinutes === 'number') warnIfTimeCrossed(oldMinutes, newMinutes);
    return;
  }
  const { aiCredits } = checkLowBalance(0, 0, oldCredits, amount(after?.ai_credits_remaining));
  if (aiCredits !== undefined) showOnce(aiCredits, 'ai', toWarningToast);
}
