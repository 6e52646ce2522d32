// When a job has spent time or credits: which threshold the balance has just dropped below, the texts of the
// warning, and the once-only record of the warnings shown on this machine (never cleared, not even at sign-out).

export interface LowBalanceCrossing {
  timeMinutes?: 10 | 30;
  aiCredits?: 5 | 10;
}

export type WarningKind = 'time' | 'ai';

export const WARNING_KEYS = {
  TIME_30: 'warning_time_30_shown',
  TIME_10: 'warning_time_10_shown',
  AI_10: 'warning_ai_10_shown',
  AI_5: 'warning_ai_5_shown',
} as const;

const TIME_THRESHOLDS = [10, 30] as const;
const CREDIT_THRESHOLDS = [5, 10] as const;

// The first threshold, in order, that the value has dropped below; a value already under it before never counts.
function crossed<T extends number>(thresholds: readonly T[], before: number, after: number): T | undefined {
  return thresholds.find((threshold) => before >= threshold && after < threshold);
}

export function checkLowBalance(
  oldMinutes: number,
  newMinutes: number,
  oldCredits: number,
  newCredits: number,
): LowBalanceCrossing {
  const result: LowBalanceCrossing = {};
  const time = crossed(TIME_THRESHOLDS, oldMinutes, newMinutes);
  if (time !== undefined) result.timeMinutes = time;
  const credits = crossed(CREDIT_THRESHOLDS, oldCredits, newCredits);
  if (credits !== undefined) result.aiCredits = credits;
  return result;
}

export function lowTimeMessage(threshold: number): string {
  return `Less than ${threshold} minutes of transcription time left`;
}

export function lowCreditsMessage(threshold: number): string {
  return `Less than ${threshold} AI credits left`;
}

function warningKey(threshold: number, kind: string): string {
  if (kind === 'time') return threshold === 30 ? WARNING_KEYS.TIME_30 : WARNING_KEYS.TIME_10;
  return threshold === 10 ? WARNING_KEYS.AI_10 : WARNING_KEYS.AI_5;
}

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function wasWarningShown(threshold: number, kind: WarningKind): boolean {
  try {
    return storage()?.getItem(warningKey(threshold, kind)) === 'true';
  } catch {
    return false;
  }
}

export function markWarningShown(threshold: number, kind: WarningKind): void {
  try {
    storage()?.setItem(warningKey(threshold, kind), 'true');
  } catch {
    // A storage that refuses the write only means the warning may come once more.
  }
}
