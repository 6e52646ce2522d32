// The "Editor" tab of the transcript card. The editor and the export libraries it uses are loaded when the
// tab is first shown, not with the start-up page.
import { lazy, Suspense } from 'react';

const EditorView = lazy(() => import('./editor-view'));

const loading = <div className="p-4 text-sm text-muted-foreground">Loading editor...</div>;

export function TranscriptEditor() {
  return (
    <Suspense fallback={loading}>
      <EditorView />
    </Suspense>
  );
}
