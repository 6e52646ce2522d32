/** The recordings and transcripts list (placeholder until the library lands). */
export function RecordingsList() {
  return <div data-view="recordings-list" className="h-full min-h-24 rounded-lg bg-muted-foreground/5" />;
}
