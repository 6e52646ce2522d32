// Each capture view keeps its own auto-open setting, read from local storage when the view mounts; a toggle is
// stored at once but reaches the other mounted views only when they mount again.
import { useCallback, useEffect, useRef, useState } from 'react';

export const AUTO_OPEN_KEY = 'autoOpen';

export interface AutoOpen {
  autoOpen: boolean;
  setAutoOpen(value: boolean): void;
  /** The newest value, for a run that reads it when it ends rather than when it starts. */
  latest: { readonly current: boolean };
}

export function useAutoOpen(): AutoOpen {
  const [autoOpen, setState] = useState(true);
  const latest = useRef(true);

  useEffect(() => {
    let stored: string | null = null;
    try {
      stored = localStorage.getItem(AUTO_OPEN_KEY);
    } catch {
      // Nothing stored can be read: the default stands.
    }
    if (stored === null) return;
    latest.current = stored === 'true';
    setState(stored === 'true');
  }, []);

  const setAutoOpen = useCallback((value: boolean) => {
    latest.current = value;
    setState(value);
    try {
      localStorage.setItem(AUTO_OPEN_KEY, value ? 'true' : 'false');
    } catch {
      // The toggle holds for this view even when it cannot be kept.
    }
  }, []);

  return { autoOpen, setAutoOpen, latest };
}
