// Work that talks to the service under the session it started with, beyond the capture views' uploads and jobs
// that the transcript store already counts: a retry's upload and job, an AI summary job. While any of it runs,
// the window does not take another account's session, so that none of it goes on under that account's token.
import { create } from 'zustand';

const useHolds = create<{ count: number }>(() => ({ count: 0 }));

/** Runs `work` holding the current session until it ends, however it ends. */
export async function withSessionHeld<T>(work: () => Promise<T>): Promise<T> {
  useHolds.setState((state) => ({ count: state.count + 1 }));
  try {
    return await work();
  } finally {
    useHolds.setState((state) => ({ count: state.count - 1 }));
  }
}

/** Whether some work holds the session now. */
export function isSessionHeld(): boolean {
  return useHolds.getState().count > 0;
}

/** The same, for a component that must follow it. */
export function useSessionHeld(): boolean {
  return useHolds((state) => state.count > 0);
}
