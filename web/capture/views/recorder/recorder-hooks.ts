// The state that a recorder's handlers read synchronously, so that a second press in the same moment sees the
// first one's effect, and the recorder's automatic stop.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';

import type { RecorderState } from '../recorder-state';
import { AUTO_STOP_SECONDS } from './elapsed';

/** A state whose latest value is also in a ref, set together. */
export function useStateWithRef<T>(initial: T | (() => T)): [T, MutableRefObject<T>, (next: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(value);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, ref, set];
}

/** The recorder's state, reported once after mount and after every change. */
export function useRecorderState(onChange: ((state: RecorderState) => void) | undefined) {
  const [recordingState, state, setRecordingState] = useStateWithRef<RecorderState>('idle');
  const report = useRef(onChange);
  report.current = onChange;
  useEffect(() => {
    report.current?.(recordingState);
  }, [recordingState]);
  return { recordingState, state, setRecordingState };
}

/** Stops a recording that has run for the longest a recording may, through the latest `stop`. */
export function useAutoStop(recordingState: RecorderState, elapsed: number, stop: () => unknown): void {
  const latestStop = useRef(stop);
  latestStop.current = stop;
  useEffect(() => {
    if (recordingState === 'recording' && elapsed >= AUTO_STOP_SECONDS) void latestStop.current();
  }, [elapsed, recordingState]);
}
