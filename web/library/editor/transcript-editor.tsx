/** The transcript editor (placeholder until the editor lands). */
export function TranscriptEditor() {
  return <div data-view="transcript-editor" className="h-full" />;
}
