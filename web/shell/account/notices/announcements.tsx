/** The announcement and the free-plan notice over the dashboard (placeholder until the notices land). */
export function Announcements() {
  return null;
}
