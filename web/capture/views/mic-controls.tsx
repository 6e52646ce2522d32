// The microphone recorder: picks a capture device, checks the disk, records through the host with pause and
// resume, and hands every stopped recording straight to the transcription run, which stops the host itself.
import { Mic } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { toast } from '../../shell/toast';
import { getMicrophones, pauseMicRecording, resumeMicRecording, startMicRecording } from '../native';
import { CaptureLayout, currentRunOptions, TranscriptionOptions, useAutoOpen } from '../options';
import {
  createRunSlot,
  runTranscriptionPipeline,
  stopRecorderRun,
  type PipelineHooks,
  type ProcessingStage,
} from '../pipeline';
import type { Microphone } from '../types';
import { hasRoomToRecord } from './recorder/disk-space';
import { AUTO_STOP_SECONDS, useRecorderClock } from './recorder/elapsed';
import {
  clearRecordingRunning,
  keepOutlivedRecording,
  markRecordingRunning,
  wasRecordingRunning,
} from './recorder/kept-recording';
import { MicrophoneSelect, pickMicrophone } from './recorder/microphone-select';
import { ProcessingPanel, RunningControls, StartButton } from './recorder/recorder-panel';
import { useRunContext } from './recorder/run-context';
import { useRunDialogs } from './recorder/run-dialogs';
import type { RecorderState } from './recorder-state';
import { VIEW_LAYOUT, VIEW_ROOT } from './view-frame';

const TAG = '[MicControls]';

/** The device list is read again this often, in every state, for the life of the view. */
export const MIC_REFRESH_MS = 5_000;

export const MIC_TEXTS = {
  startFailed: [
    "Couldn't start recording",
    "Quellary couldn't open the microphone. Make sure a mic is connected and Quellary has Microphone access in System Settings.",
  ],
} as const;

export interface MicControlsProps {
  isMobile?: boolean;
  /** Called once after mount and after every change of the recorder's state. */
  onRecordingStateChange?: (state: RecorderState) => void;
}

export function MicControls({ onRecordingStateChange }: MicControlsProps) {
  const [recordingState, setRecordingStateValue] = useState<RecorderState>('idle');
  const [microphones, setMicrophones] = useState<Microphone[]>([]);
  const [selectedMicId, setSelectedMicIdValue] = useState('');
  const [processing, setProcessing] = useState(false);
  const [stage, setStage] = useState<ProcessingStage>('idle');
  const clock = useRecorderClock();
  const autoOpen = useAutoOpen();
  const dialogs = useRunDialogs();
  const context = useRunContext();

  // What handlers read synchronously, so that a second press in the same moment sees the first one's effect.
  const state = useRef<RecorderState>('idle');
  const selected = useRef('');
  const starting = useRef(false);
  // One number per recording: a pause or resume that answers after its recording was stopped changes nothing.
  const recording = useRef(0);
  const mounted = useRef(false);
  const controller = useRef<AbortController | null>(null);
  const [slot] = useState(createRunSlot);
  const reportState = useRef(onRecordingStateChange);
  reportState.current = onRecordingStateChange;

  const setRecordingState = useCallback((next: RecorderState) => {
    state.current = next;
    setRecordingStateValue(next);
  }, []);
  const setSelectedMicId = useCallback((id: string) => {
    selected.current = id;
    setSelectedMicIdValue(id);
  }, []);

  useEffect(() => {
    reportState.current?.(recordingState);
  }, [recordingState]);

  useEffect(() => {
    mounted.current = true;
    // The page before this one (a reload) may have left the host recording: stop it and keep its file.
    if (wasRecordingRunning('mic')) void keepOutlivedRecording('mic', { list: true });
    return () => {
      mounted.current = false;
      // No recording is left running without its view: it is stopped and kept as saved locally.
      if (state.current !== 'idle') {
        state.current = 'idle';
        void keepOutlivedRecording('mic');
      }
    };
  }, []);

  useEffect(() => {
    let live = true;
    const refresh = async () => {
      try {
        const listed = await getMicrophones();
        if (!live) return;
        const list = Array.isArray(listed) ? listed : [];
        setMicrophones(list);
        setSelectedMicId(pickMicrophone(list, selected.current));
      } catch (error) {
        console.error(TAG, 'Could not list the microphones:', error);
      }
    };
    void refresh();
    const interval = setInterval(() => void refresh(), MIC_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(interval);
    };
  }, [setSelectedMicId]);

  const start = async () => {
    // A press while a start is under way is the same press again.
    if (starting.current || state.current !== 'idle') return;
    starting.current = true;
    try {
      if (!(await hasRoomToRecord(TAG))) return;
      try {
        await startMicRecording(selected.current);
      } catch (error) {
        console.error(TAG, 'Could not start the recording:', error);
        toast({ title: MIC_TEXTS.startFailed[0], description: MIC_TEXTS.startFailed[1], variant: 'destructive' });
        return;
      }
      markRecordingRunning('mic');
      if (!mounted.current) {
        void keepOutlivedRecording('mic');
        return;
      }
      recording.current += 1;
      setRecordingState('recording');
      clock.start();
    } finally {
      starting.current = false;
    }
  };

  const pause = async () => {
    if (state.current !== 'recording') return;
    const which = recording.current;
    try {
      await pauseMicRecording();
    } catch (error) {
      console.error(TAG, 'Could not pause the recording:', error);
      return;
    }
    if (which !== recording.current || state.current !== 'recording') return;
    setRecordingState('paused');
    clock.pause();
  };

  const resume = async () => {
    if (state.current !== 'paused') return;
    const which = recording.current;
    try {
      await resumeMicRecording();
    } catch (error) {
      console.error(TAG, 'Could not resume the recording:', error);
      return;
    }
    if (which !== recording.current || state.current !== 'paused') return;
    setRecordingState('recording');
    clock.resume();
  };

  // Only a recording that is on can be stopped: a second press, or the automatic stop racing a press, finds
  // the recorder idle already and starts no second run.
  const stop = () => {
    if (state.current === 'idle') return;
    clearRecordingRunning('mic');
    clock.stop();
    setRecordingState('idle');
    const ticket = slot.begin();
    const hooks: PipelineHooks = {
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
    };
    void runTranscriptionPipeline({ variant: 'desktop_mic', options: currentRunOptions(), hooks, ticket });
  };
  const latestStop = useRef(stop);
  latestStop.current = stop;

  useEffect(() => {
    if (recordingState === 'recording' && clock.elapsed >= AUTO_STOP_SECONDS) latestStop.current();
  }, [clock.elapsed, recordingState]);

  const cancel = () => {
    if (stage === 'transcribing') return;
    stopRecorderRun({ source: 'mic', slot, controller: controller.current, setProcessing, setStage });
    controller.current = null;
  };

  const panel = processing ? (
    <ProcessingPanel stage={stage} onCancel={cancel} />
  ) : recordingState === 'idle' ? (
    <div className="flex flex-col items-center gap-4">
      <StartButton label="Start recording" icon={<Mic className="h-7 w-7" />} onClick={() => void start()} />
      {microphones.length > 0 && (
        <MicrophoneSelect microphones={microphones} value={selectedMicId} onChange={setSelectedMicId} />
      )}
    </div>
  ) : (
    <RunningControls
      paused={recordingState === 'paused'}
      elapsed={clock.elapsed}
      onPause={() => void pause()}
      onResume={() => void resume()}
      onStop={stop}
    />
  );

  return (
    <div data-view="mic-controls" data-state={processing ? 'processing' : recordingState} className={VIEW_ROOT}>
      <CaptureLayout
        className={VIEW_LAYOUT}
        capture={
          <div className="flex h-full min-h-40 items-center justify-center rounded-lg border-2 border-dashed border-muted-foreground/30 p-4">
            {panel}
          </div>
        }
        options={<TranscriptionOptions autoOpen={autoOpen.autoOpen} onAutoOpenChange={autoOpen.setAutoOpen} />}
      />
      {dialogs.element(context.userPlan)}
    </div>
  );
}
