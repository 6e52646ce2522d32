import { useEffect } from 'react';

import type { RecorderState } from './recorder-state';

export interface SystemAudioProps {
  isMobile?: boolean;
  /** Called once after mount and after every change of the recorder's state. */
  onRecordingStateChange?: (state: RecorderState) => void;
}

/** The system-audio recorder (placeholder until the recorder lands): an idle recorder. */
export function SystemAudio({ onRecordingStateChange }: SystemAudioProps) {
  useEffect(() => {
    onRecordingStateChange?.('idle');
  }, []);
  return <div data-view="system-audio" className="h-full min-h-40 rounded-lg bg-muted-foreground/10" />;
}
