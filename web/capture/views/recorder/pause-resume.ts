// Pausing and resuming a recording through the host, shared by the recorders. A pause or resume that answers
// after its recording was stopped (or after the other one already moved the state on) changes nothing.
import type { MutableRefObject } from 'react';

import type { RecorderState } from '../recorder-state';
import type { RecorderClock } from './elapsed';

export interface PauseResumeSteps {
  tag: string;
  /** What handlers read synchronously, so that a second press in the same moment sees the first one's effect. */
  state: MutableRefObject<RecorderState>;
  /** One number per recording. */
  recording: MutableRefObject<number>;
  clock: RecorderClock;
  setRecordingState(next: RecorderState): void;
  pauseHost(): Promise<unknown>;
  resumeHost(): Promise<unknown>;
}

async function move(steps: PauseResumeSteps, from: RecorderState, to: RecorderState, host: () => Promise<unknown>, verb: string) {
  if (steps.state.current !== from) return;
  const which = steps.recording.current;
  try {
    await host();
  } catch (error) {
    console.error(steps.tag, `Could not ${verb} the recording:`, error);
    return;
  }
  if (which !== steps.recording.current || steps.state.current !== from) return;
  steps.setRecordingState(to);
  if (to === 'paused') steps.clock.pause();
  else steps.clock.resume();
}

export function pauseRecording(steps: PauseResumeSteps): Promise<void> {
  return move(steps, 'recording', 'paused', steps.pauseHost, 'pause');
}

export function resumeRecording(steps: PauseResumeSteps): Promise<void> {
  return move(steps, 'paused', 'recording', steps.resumeHost, 'resume');
}
