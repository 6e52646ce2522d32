/** The AI panel (placeholder until the AI features land). */
export function AIFeaturesPanel() {
  return <div data-view="ai-features-panel" className="h-full" />;
}
