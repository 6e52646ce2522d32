// The recorders' clock: the recorded time is worked out from the wall clock on every tick (now, less the start,
// less the time spent paused), so a late or throttled interval never makes it drift.
import { useCallback, useEffect, useRef, useState } from 'react';

/** How often the shown time is worked out again. */
export const TICK_MS = 100;
/** Four hours of recorded time (pauses do not count): a recorder stops by itself there. */
export const AUTO_STOP_SECONDS = 14_400;

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** 3,725 s read "01:02:05", 65 s "01:05": hours only once one has passed. */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  return hours > 0
    ? `${twoDigits(hours)}:${twoDigits(minutes)}:${twoDigits(rest)}`
    : `${twoDigits(minutes)}:${twoDigits(rest)}`;
}

export interface RecorderClock {
  /** Whole seconds recorded, pauses left out. */
  elapsed: number;
  /** The same, for code that runs outside a render. */
  readonly current: () => number;
  start(): void;
  pause(): void;
  resume(): void;
  /** Stops the clock and returns the seconds it showed; the shown time goes back to 0. */
  stop(): number;
}

export function useRecorderClock(): RecorderClock {
  const [elapsed, setElapsed] = useState(0);
  const clock = useRef({ start: 0, pauseStart: 0, totalPaused: 0, shown: 0 });
  const interval = useRef<ReturnType<typeof setInterval> | null>(null);

  const halt = useCallback(() => {
    if (interval.current !== null) clearInterval(interval.current);
    interval.current = null;
  }, []);

  const run = useCallback(() => {
    halt();
    interval.current = setInterval(() => {
      const c = clock.current;
      const seconds = Math.floor((Date.now() - c.start - c.totalPaused) / 1000);
      c.shown = seconds;
      setElapsed(seconds);
    }, TICK_MS);
  }, [halt]);

  useEffect(() => halt, [halt]);

  const start = useCallback(() => {
    clock.current = { start: Date.now(), pauseStart: 0, totalPaused: 0, shown: 0 };
    setElapsed(0);
    run();
  }, [run]);

  const pause = useCallback(() => {
    clock.current.pauseStart = Date.now();
    halt();
  }, [halt]);

  const resume = useCallback(() => {
    clock.current.totalPaused += Date.now() - clock.current.pauseStart;
    run();
  }, [run]);

  const stop = useCallback(() => {
    halt();
    const kept = clock.current.shown;
    clock.current.shown = 0;
    setElapsed(0);
    return kept;
  }, [halt]);

  const current = useCallback(() => clock.current.shown, []);

  return { elapsed, current, start, pause, resume, stop };
}
