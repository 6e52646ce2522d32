// What a recorder keeps of the transcription run that its stopped recording starts: whether it runs and at which
// stage, its place and abort controller, the dialogs it may open, and the stop that ends it.
import { useRef, useState } from 'react';

import type { AutoOpen } from '../../options';
import { createRunSlot, stopRecorderRun, type PipelineHooks, type ProcessingStage, type RecorderStop, type RunSlot } from '../../pipeline';
import { useRunContext, type RunContext } from './run-context';
import { useRunDialogs, type RunDialogs } from './run-dialogs';

export interface RecorderRun {
  processing: boolean;
  setProcessing(on: boolean): void;
  stage: ProcessingStage;
  setStage(stage: ProcessingStage): void;
  slot: RunSlot;
  dialogs: RunDialogs;
  context: RunContext;
  /** What a run of the pipeline is handed by the view. */
  hooks(): PipelineHooks;
  /** Stops the run, unless it is transcribing already. */
  cancel(): void;
}

export function useRecorderRun(source: RecorderStop['source'], autoOpen: AutoOpen): RecorderRun {
  const [processing, setProcessing] = useState(false);
  const [stage, setStage] = useState<ProcessingStage>('idle');
  const dialogs = useRunDialogs();
  const context = useRunContext();
  const controller = useRef<AbortController | null>(null);
  const [slot] = useState(createRunSlot);

  const hooks = (): PipelineHooks => ({
    setProcessing,
    setStage,
    askLongFile: dialogs.askLongFile,
    showTimeShortfall: dialogs.showTimeShortfall,
    showLimit: dialogs.showLimit,
    holdAbortController: (held) => {
      controller.current = held;
    },
    readAutoOpen: () => autoOpen.latest.current,
    readAuth: context.readAuth,
    readBalance: context.readBalance,
    refreshBalance: context.refreshBalance,
  });

  const cancel = () => {
    if (stage === 'transcribing') return;
    stopRecorderRun({ source, slot, controller: controller.current, setProcessing, setStage });
    controller.current = null;
  };

  return { processing, setProcessing, stage, setStage, slot, dialogs, context, hooks, cancel };
}
