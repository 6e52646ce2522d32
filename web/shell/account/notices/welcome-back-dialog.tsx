/** The welcome-back notice over the dashboard (placeholder until the notices land). */
export function WelcomeBackDialog() {
  return null;
}
