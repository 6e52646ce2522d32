import type { WaveformPlayer } from './use-waveform-player';

export interface AudioPlayerProps {
  mountKey: string;
  registerMount: WaveformPlayer['registerMount'];
  audioUrl: string | null;
  hasTranscript: boolean;
  isPlaying: boolean;
  currentTime: number;
  duration: number;
  isLoading: boolean;
  onTogglePlayPause: () => void;
}

/** The player bar (placeholder until the player lands): the bar and its overlay. */
export function AudioPlayer({ audioUrl, hasTranscript, isLoading }: AudioPlayerProps) {
  const overlay = isLoading ? 'Loading' : !audioUrl ? (hasTranscript ? 'Audio expired' : 'Audio unavailable') : null;
  return (
    <div data-view="audio-player" className="flex h-14 shrink-0 items-center justify-center rounded-lg bg-muted-foreground/10">
      {overlay && <span className="text-xs text-muted-foreground">{overlay}</span>}
    </div>
  );
}
