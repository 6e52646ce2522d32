// One placeholder row. Every skeleton starts its pulse as far into the 2 s cycle as the page clock is, so all of
// them on the screen pulse in step however late each appeared.
import { useState } from 'react';

const CYCLE_MS = 2000;

function phaseDelay(): string {
  const now = typeof performance !== 'undefined' && typeof performance.now === 'function' ? performance.now() : null;
  return now === null ? '0s' : `${-(now % CYCLE_MS) / 1000}s`;
}

export function RecordingRowSkeleton() {
  const [delay] = useState(phaseDelay);
  return (
    <div data-testid="recording-row-skeleton" className="my-1.5 h-[72px]" aria-hidden="true">
      <div className="shimmer-card-visible h-full w-full rounded-lg" style={{ animationDelay: delay }} />
    </div>
  );
}
