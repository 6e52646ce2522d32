const WIDTHS = [
  '100%', '95%', '88%', '100%', '92%', '85%', '100%', '90%', '100%', '96%', '87%', '93%', '100%', '89%', '100%', '94%', '86%',
  '100%', '91%', '97%', '100%', '84%', '100%', '93%', '88%', '95%', '100%', '87%', '100%', '92%', '89%', '100%', '94%', '86%',
];

/** What the editor area shows while a translation of the transcript is being made. */
export function EditorSkeleton() {
  return (
    <div className="flex h-full flex-col gap-3 overflow-hidden p-4" data-view="editor-skeleton" aria-hidden="true">
      {WIDTHS.map((width, index) => (
        <div key={index} className="shimmer-card-visible h-3 shrink-0 rounded" style={{ width }} />
      ))}
    </div>
  );
}
