import { useEffect } from 'react';

import type { RecorderState } from './recorder-state';

export interface MicControlsProps {
  isMobile?: boolean;
  /** Called once after mount and after every change of the recorder's state. */
  onRecordingStateChange?: (state: RecorderState) => void;
}

/** The microphone recorder (placeholder until the recorder lands): an idle recorder. */
export function MicControls({ onRecordingStateChange }: MicControlsProps) {
  useEffect(() => {
    onRecordingStateChange?.('idle');
  }, []);
  return <div data-view="mic-controls" className="h-full min-h-40 rounded-lg bg-muted-foreground/10" />;
}
