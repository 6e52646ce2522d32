/** The referral bonus notice (placeholder until the notice lands); it draws nothing either way. */
export function BonusNotifier() {
  return null;
}
