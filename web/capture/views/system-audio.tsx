// The system-audio recorder: records what the computer plays, with the microphone mixed in when "Mic" is on,
// runs the tray animation while a recording is on, turns the host's capture events into toasts, and after a
// stop keeps the recording unsent or transcribes it, as the user chooses each time or once for all.
import { Monitor } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { invoke, listen } from '../../platform';
import { Checkbox } from '../../shell/kit';
import { errorText } from '../../shell/errors';
import { listenWhileMounted } from '../../shell/listen-while-mounted';
import { toast, type ToastOptions } from '../../shell/toast';
import {
  getFileSizeMb,
  getMicrophones,
  openScreenRecordingSettings,
  pauseSystemRecording,
  requestScreenRecordingPermission,
  resumeSystemRecording,
  setSystemMicEnabled,
  startSystemRecording,
  stopSystemRecording,
} from '../native';
import { CaptureLayout, currentRunOptions, TranscriptionOptions, useAutoOpen } from '../options';
import { estimateDurationSeconds, runTranscriptionPipeline, setCaptureWork, type RunOptions } from '../pipeline';
import type { Microphone } from '../types';
import { isScreenRecordingPermissionError, ScreenRecordingPermissionDialog } from './notices';
import { PostRecordingDialog } from './post-recording-dialog';
import { hasRoomToRecord } from './recorder/disk-space';
import { useRecorderClock } from './recorder/elapsed';
import {
  clearRecordingRunning,
  keepOutlivedRecording,
  listSavedLocally,
  markRecordingRunning,
  markSavedLocally,
  recordingNameOf,
  selectEntry,
  wasRecordingRunning,
  type KeptRecording,
} from './recorder/kept-recording';
import { MicrophoneSelect, pickMicrophone } from './recorder/microphone-select';
import { pauseRecording, resumeRecording } from './recorder/pause-resume';
import { useAutoStop, useRecorderState, useStateWithRef } from './recorder/recorder-hooks';
import { ProcessingPanel, RunningControls, StartButton } from './recorder/recorder-panel';
import { useRecorderRun } from './recorder/recorder-run';
import type { RecorderState } from './recorder-state';
import { VIEW_LAYOUT, VIEW_ROOT } from './view-frame';

const TAG = '[SystemAudio]';

export const MIC_ENABLED_KEY = 'systemMicEnabled';
export const MIC_DEVICE_KEY = 'systemMicDeviceId';
export const POST_RECORDING_ACTION_KEY = 'quellary_post_recording_action';

export const SYSTEM_TEXTS = {
  startFailed: ["Couldn't start recording", "Quellary couldn't access your system audio. Please try again."],
  stopFailed: ["Couldn't save the recording", 'Something went wrong while finishing the recording. Please try again.'],
  saved: ['Recording saved', 'File saved to recordings folder.'],
} as const;

/** The host's capture events and what each one says; none of them changes the recording or its time. */
export const CAPTURE_EVENT_TOASTS: Readonly<Record<string, ToastOptions>> = {
  'system-mic-failed': {
    title: 'Microphone unavailable',
    description: 'The recording continues without your microphone.',
  },
  'system-audio-device-changed': {
    title: 'Audio output changed',
    description: 'The recording followed your new output device.',
    persistent: true,
  },
  'system-audio-device-lost': {
    title: 'No system audio right now',
    description:
      'The recording is still running, but nothing is being captured. Check your output device — capture resumes on its own once sound is playing again.',
    variant: 'destructive',
    persistent: true,
  },
  'system-audio-write-failed': {
    title: 'Recording stopped early',
    description:
      'The recording file could not be written — the disk may be full. Everything recorded up to that point is kept.',
    variant: 'destructive',
    persistent: true,
  },
};

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The choice holds for this view even when it cannot be kept.
  }
}

export interface SystemAudioProps {
  isMobile?: boolean;
  /** Called once after mount and after every change of the recorder's state. */
  onRecordingStateChange?: (state: RecorderState) => void;
}

interface Finished {
  path: string;
  durationSeconds: number;
  sizeMb: number;
}

export function SystemAudio({ onRecordingStateChange }: SystemAudioProps) {
  const { recordingState, state, setRecordingState } = useRecorderState(onRecordingStateChange);
  const [micMix, mix, setMicMix] = useStateWithRef(() => {
    const stored = readStored(MIC_ENABLED_KEY);
    return stored === null ? true : stored === 'true';
  });
  const [microphones, setMicrophones] = useState<Microphone[]>([]);
  const [selectedMicId, selected, setSelectedMicId] = useStateWithRef('');
  const [finished, held, setFinished] = useStateWithRef<Finished | null>(null);
  const [dontShowAgain, setDontShowAgain] = useState(false);
  const [permissionOpen, setPermissionOpen] = useState(false);
  const [finishing, finishingRef, setFinishing] = useStateWithRef(false);
  const clock = useRecorderClock();
  const autoOpen = useAutoOpen();
  const run = useRecorderRun('live', autoOpen);
  const { processing, setProcessing, stage, setStage, dialogs, context } = run;

  const starting = useRef(false);
  const recording = useRef(0);
  const mounted = useRef(false);

  const readClock = clock.current;
  useEffect(() => {
    mounted.current = true;
    if (wasRecordingRunning('live')) void keepOutlivedRecording('live', { list: true });
    return () => {
      mounted.current = false;
      // Whatever the view still holds is kept as saved locally: a recording that is on, and a stopped one
      // whose choice was not made.
      if (state.current !== 'idle') {
        state.current = 'idle';
        void keepOutlivedRecording('live', { elapsedSeconds: readClock() });
      }
      const waiting = held.current;
      held.current = null;
      if (waiting) keepUnsent({ ...waiting, options: currentRunOptions() });
    };
  }, [readClock]);

  useEffect(() => {
    let live = true;
    const stored = readStored(MIC_DEVICE_KEY) ?? '';
    getMicrophones().then(
      (listed) => {
        if (!live) return;
        const list = Array.isArray(listed) ? listed : [];
        setMicrophones(list);
        setSelectedMicId(pickMicrophone(list, stored));
      },
      (error: unknown) => console.warn(TAG, 'Could not list the microphones:', error),
    );
    return () => {
      live = false;
    };
  }, [setSelectedMicId]);

  useEffect(() => {
    const releases = Object.entries(CAPTURE_EVENT_TOASTS).map(([event, options]) =>
      listenWhileMounted(
        () =>
          listen(event, () => {
            console.warn(TAG, 'Host event:', event);
            if (event === 'system-mic-failed') setMicMix(false);
            toast(options);
          }),
        { onFailed: (reason) => console.warn(TAG, `Could not listen to ${event}:`, reason) },
      ),
    );
    return () => releases.forEach((release) => release());
  }, [setMicMix]);

  const start = async () => {
    if (starting.current || finishingRef.current || state.current !== 'idle') return;
    starting.current = true;
    try {
      if (!(await hasRoomToRecord(TAG))) return;
      try {
        await startSystemRecording(selected.current, mix.current);
      } catch (error) {
        const text = errorText(error);
        console.error(TAG, 'Could not start the recording:', text);
        if (isScreenRecordingPermissionError(text)) {
          requestScreenRecordingPermission().catch(() => {});
          setPermissionOpen(true);
        } else {
          toast({ title: SYSTEM_TEXTS.startFailed[0], description: SYSTEM_TEXTS.startFailed[1], variant: 'destructive' });
        }
        return;
      }
      markRecordingRunning('live');
      if (!mounted.current) {
        void keepOutlivedRecording('live');
        return;
      }
      recording.current += 1;
      setRecordingState('recording');
      invoke('start_tray_animation').catch(() => {});
      clock.start();
    } finally {
      starting.current = false;
    }
  };

  const pauseSteps = { tag: TAG, state, recording, clock, setRecordingState, pauseHost: pauseSystemRecording, resumeHost: resumeSystemRecording };
  const pause = () => pauseRecording(pauseSteps);
  const resume = () => resumeRecording(pauseSteps);

  const flipMic = () => {
    const on = !mix.current;
    setMicMix(on);
    store(MIC_ENABLED_KEY, on ? 'true' : 'false');
    if (state.current !== 'idle') {
      setSystemMicEnabled(on, selected.current).catch((error: unknown) =>
        console.error(TAG, 'Could not switch the microphone mix:', error),
      );
    }
  };

  const pickMic = (id: string) => {
    setSelectedMicId(id);
    store(MIC_DEVICE_KEY, id);
  };

  const closeChoice = () => {
    setFinished(null);
  };

  const saveLocally = (path: string, durationSeconds: number, options: RunOptions) => {
    closeChoice();
    const kept: KeptRecording = { path, durationSeconds, options };
    try {
      markSavedLocally(kept);
      const id = listSavedLocally(kept);
      if (autoOpen.latest.current) selectEntry(id, recordingNameOf(path));
    } catch (error) {
      console.error(TAG, 'Could not note the saved recording:', error);
    }
    setProcessing(false);
    setStage('idle');
    setCaptureWork('live', { pending: 0 });
    toast({ title: SYSTEM_TEXTS.saved[0], description: SYSTEM_TEXTS.saved[1], variant: 'default' });
  };

  const transcribe = async (path: string, durationSeconds: number, sizeMb: number, options: RunOptions) => {
    closeChoice();
    console.log(TAG, `Transcribing ${path} (${sizeMb.toFixed(1)} MB)`);
    const ticket = run.slot.begin();
    await runTranscriptionPipeline({ variant: 'desktop_live', mp3Path: path, durationSeconds, sizeMb, options, hooks: run.hooks(), ticket });
  };

  // Only a recording that is on can be stopped: a second press, or the automatic stop racing a press, finds
  // the recorder idle already.
  const stop = async () => {
    if (state.current === 'idle') return;
    clearRecordingRunning('live');
    const kept = clock.stop();
    setRecordingState('idle');
    setProcessing(true);
    setStage('preparing');
    setFinishing(true);
    const optionsAtStop = currentRunOptions();
    invoke('stop_tray_animation').catch(() => {});
    let done: Finished;
    try {
      const path = await stopSystemRecording();
      const sizeMb = await getFileSizeMb(path);
      done = { path, sizeMb, durationSeconds: Math.max(estimateDurationSeconds(path, sizeMb), kept) };
    } catch (error) {
      console.error(TAG, 'Could not finish the recording:', error);
      setFinishing(false);
      setProcessing(false);
      setStage('idle');
      toast({ title: SYSTEM_TEXTS.stopFailed[0], description: SYSTEM_TEXTS.stopFailed[1], variant: 'destructive' });
      return;
    }
    setFinishing(false);
    if (!mounted.current) {
      keepUnsent({ path: done.path, durationSeconds: done.durationSeconds, options: optionsAtStop });
      return;
    }
    const choice = readStored(POST_RECORDING_ACTION_KEY);
    if (choice === 'save') saveLocally(done.path, done.durationSeconds, optionsAtStop);
    else if (choice === 'transcribe') await transcribe(done.path, done.durationSeconds, done.sizeMb, optionsAtStop);
    else setFinished(done);
  };
  useAutoStop(recordingState, clock.elapsed, stop);

  const chooseSave = () => {
    const waiting = held.current;
    if (!waiting) return;
    if (dontShowAgain) store(POST_RECORDING_ACTION_KEY, 'save');
    saveLocally(waiting.path, waiting.durationSeconds, currentRunOptions());
  };
  const chooseTranscribe = () => {
    const waiting = held.current;
    if (!waiting) return;
    if (dontShowAgain) store(POST_RECORDING_ACTION_KEY, 'transcribe');
    void transcribe(waiting.path, waiting.durationSeconds, waiting.sizeMb, currentRunOptions());
  };
  const closeAsSave = () => {
    const waiting = held.current;
    if (!waiting) return;
    saveLocally(waiting.path, waiting.durationSeconds, currentRunOptions());
  };

  const micRow = !processing && (
    <div className="flex flex-wrap items-center justify-center gap-3">
      <div className="flex items-center gap-2">
        <Checkbox id="system-audio-mic" checked={micMix} onCheckedChange={flipMic} />
        <label htmlFor="system-audio-mic" className="cursor-pointer text-sm">
          Mic
        </label>
      </div>
      {microphones.length > 0 && (
        <MicrophoneSelect
          microphones={microphones}
          value={selectedMicId}
          onChange={pickMic}
          disabled={recordingState !== 'idle'}
        />
      )}
    </div>
  );

  const panel = processing ? (
    <ProcessingPanel stage={stage} onCancel={run.cancel} />
  ) : recordingState === 'idle' ? (
    <div className="flex flex-col items-center gap-3 text-center">
      <StartButton
        label="Start live recording"
        icon={<Monitor className="h-7 w-7" />}
        onClick={() => void start()}
        disabled={finishing}
      />
      <div>
        <p className="text-sm font-medium">Start live recording</p>
        <p className="text-xs text-muted-foreground">
          Transcribe what’s playing <br className="@3xl:hidden" />
          on your computer
        </p>
      </div>
    </div>
  ) : (
    <RunningControls
      paused={recordingState === 'paused'}
      elapsed={clock.elapsed}
      onPause={() => void pause()}
      onResume={() => void resume()}
      onStop={() => void stop()}
    >
      {recordingState === 'paused' && <p className="text-xs text-muted-foreground">Paused</p>}
    </RunningControls>
  );

  return (
    <div data-view="system-audio" data-state={processing ? 'processing' : recordingState} className={VIEW_ROOT}>
      <CaptureLayout
        className={VIEW_LAYOUT}
        capture={
          <div className="flex h-full min-h-40 flex-col items-center justify-center gap-4 p-4">
            {panel}
            {micRow}
          </div>
        }
        options={<TranscriptionOptions autoOpen={autoOpen.autoOpen} onAutoOpenChange={autoOpen.setAutoOpen} />}
      />
      <PostRecordingDialog
        isOpen={finished !== null}
        durationSeconds={finished?.durationSeconds ?? 0}
        sizeMb={finished?.sizeMb ?? 0}
        dontShowAgain={dontShowAgain}
        onDontShowAgainChange={setDontShowAgain}
        onSaveLocally={chooseSave}
        onStartTranscription={chooseTranscribe}
        onClose={closeAsSave}
      />
      <ScreenRecordingPermissionDialog
        isOpen={permissionOpen}
        onClose={() => setPermissionOpen(false)}
        onOpenSettings={() => void openScreenRecordingSettings().catch(() => {})}
      />
      {dialogs.element(context.userPlan)}
    </div>
  );
}

/** A stopped recording that no view will finish: kept as saved locally, for the list to find. */
function keepUnsent(kept: KeptRecording): void {
  try {
    markSavedLocally(kept);
  } catch (error) {
    console.error(TAG, 'Could not keep the recording:', error);
  }
}
