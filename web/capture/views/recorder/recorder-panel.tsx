// The parts the two recorders draw alike: the round start button, the running controls with the time, and the
// panel that stands in for the controls while a stopped recording is finished and sent.
import { Loader2, Pause, Play, Square } from 'lucide-react';
import type { ReactNode } from 'react';

import { Button, cn } from '../../../shell/kit';
import type { ProcessingStage } from '../../pipeline';
import { formatElapsed } from './elapsed';

/** The panel's heading while a recording or file is processed. */
export function stageHeading(stage: ProcessingStage): string {
  switch (stage) {
    case 'preparing':
      return 'Converting...';
    case 'uploading':
      return 'Uploading...';
    case 'transcribing':
      return 'Transcribing...';
    default:
      return 'Processing...';
  }
}

export function StartButton({ label, icon, onClick, disabled }: { label: string; icon: ReactNode; onClick: () => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      disabled={disabled}
      className="flex h-16 w-16 items-center justify-center rounded-full bg-primary text-primary-foreground shadow-md transition-transform hover:scale-105 disabled:opacity-50 disabled:hover:scale-100"
    >
      {icon}
    </button>
  );
}

const roundButton =
  'flex h-12 w-12 items-center justify-center rounded-full border border-muted-foreground/30 bg-background text-foreground shadow-sm hover:bg-muted';

export interface RunningControlsProps {
  paused: boolean;
  elapsed: number;
  onPause: () => void;
  onResume: () => void;
  onStop: () => void;
  children?: ReactNode;
}

/** Pause or resume, stop, and the recorded time (standing still while paused). */
export function RunningControls({ paused, elapsed, onPause, onResume, onStop, children }: RunningControlsProps) {
  return (
    <div className="flex flex-col items-center gap-3">
      <div className="flex items-center gap-4">
        {paused ? (
          <button type="button" aria-label="Resume recording" className={roundButton} onClick={onResume}>
            <Play className="h-5 w-5" />
          </button>
        ) : (
          <button type="button" aria-label="Pause recording" className={roundButton} onClick={onPause}>
            <Pause className="h-5 w-5" />
          </button>
        )}
        <button
          type="button"
          aria-label="Stop recording"
          className={cn(roundButton, 'border-destructive/40 text-destructive')}
          onClick={onStop}
        >
          <Square className="h-5 w-5 fill-current" />
        </button>
      </div>
      <p className="font-mono text-2xl tabular-nums" data-elapsed="">
        {formatElapsed(elapsed)}
      </p>
      {children}
    </div>
  );
}

export interface ProcessingPanelProps {
  stage: ProcessingStage;
  /** The small "Stop" that cancels the run; not offered once the job runs. */
  onCancel: () => void;
}

export function ProcessingPanel({ stage, onCancel }: ProcessingPanelProps) {
  return (
    <div className="flex flex-col items-center gap-2 text-center" role="status">
      <Loader2 aria-hidden="true" className="h-10 w-10 animate-spin text-primary" />
      <p className="text-sm font-medium">{stageHeading(stage)}</p>
      <p className="text-xs text-muted-foreground">Please wait...</p>
      <Button variant="outline" size="sm" onClick={onCancel} disabled={stage === 'transcribing'}>
        Stop
      </Button>
    </div>
  );
}
