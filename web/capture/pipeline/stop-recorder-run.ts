// The recorders' stop while a stopped recording is processed: the view is idle again at once, and the run ends
// at its next request that carries the signal (a stop before the record exists ends it before the record).
import { setCaptureWork, type CaptureSource } from './capture-work';
import type { RunSlot } from './run-slot';
import type { ProcessingStage } from './types';

export interface RecorderStop {
  source: Extract<CaptureSource, 'mic' | 'live'>;
  slot: RunSlot;
  /** The controller the latest run handed the view, if any. */
  controller: AbortController | null;
  setProcessing(on: boolean): void;
  setStage(stage: ProcessingStage): void;
}

export function stopRecorderRun({ source, slot, controller, setProcessing, setStage }: RecorderStop): void {
  controller?.abort();
  slot.stop();
  setProcessing(false);
  setCaptureWork(source, { active: false, pending: 0 });
  setStage('idle');
}
