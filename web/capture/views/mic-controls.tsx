// The microphone recorder: picks a capture device, checks the disk, records through the host with pause and
// resume, and hands every stopped recording straight to the transcription run, which stops the host itself.
import { Mic } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { toast } from '../../shell/toast';
import { getMicrophones, pauseMicRecording, resumeMicRecording, startMicRecording } from '../native';
import { CaptureLayout, currentRunOptions, TranscriptionOptions, useAutoOpen } from '../options';
import { runTranscriptionPipeline } from '../pipeline';
import type { Microphone } from '../types';
import { hasRoomToRecord } from './recorder/disk-space';
import { useRecorderClock } from './recorder/elapsed';
import {
  clearRecordingRunning,
  keepOutlivedRecording,
  markRecordingRunning,
  wasRecordingRunning,
} from './recorder/kept-recording';
import { MicrophoneSelect, pickMicrophone } from './recorder/microphone-select';
import { pauseRecording, resumeRecording } from './recorder/pause-resume';
import { useAutoStop, useRecorderState, useStateWithRef } from './recorder/recorder-hooks';
import { ProcessingPanel, RunningControls, StartButton } from './recorder/recorder-panel';
import { useRecorderRun } from './recorder/recorder-run';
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
  // What handlers read synchronously (the refs), so that a second press in the same moment sees the first one's
  // effect.
  const { recordingState, state, setRecordingState } = useRecorderState(onRecordingStateChange);
  const [microphones, setMicrophones] = useState<Microphone[]>([]);
  const [selectedMicId, selected, setSelectedMicId] = useStateWithRef('');
  const clock = useRecorderClock();
  const autoOpen = useAutoOpen();
  const run = useRecorderRun('mic', autoOpen);
  const { processing, stage, dialogs, context } = run;

  const starting = useRef(false);
  // One number per recording: a pause or resume that answers after its recording was stopped changes nothing.
  const recording = useRef(0);
  const mounted = useRef(false);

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

  const pauseSteps = { tag: TAG, state, recording, clock, setRecordingState, pauseHost: pauseMicRecording, resumeHost: resumeMicRecording };
  const pause = () => pauseRecording(pauseSteps);
  const resume = () => resumeRecording(pauseSteps);

  // Only a recording that is on can be stopped: a second press, or the automatic stop racing a press, finds
  // the recorder idle already and starts no second run.
  const stop = () => {
    if (state.current === 'idle') return;
    clearRecordingRunning('mic');
    clock.stop();
    setRecordingState('idle');
    const ticket = run.slot.begin();
    void runTranscriptionPipeline({ variant: 'desktop_mic', options: currentRunOptions(), hooks: run.hooks(), ticket });
  };
  useAutoStop(recordingState, clock.elapsed, stop);

  const panel = processing ? (
    <ProcessingPanel stage={stage} onCancel={run.cancel} />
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
