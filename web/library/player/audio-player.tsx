import { Pause, Play } from 'lucide-react';
import { useEffect, useRef } from 'react';

import { Icons } from '../../shell/kit/icons';
import { formatPlaybackTime } from './format-playback-time';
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

/** The player bar: play/pause, the slot that the shared waveform moves into, and the elapsed and total time. */
export function AudioPlayer({
  mountKey,
  registerMount,
  audioUrl,
  hasTranscript,
  isPlaying,
  currentTime,
  duration,
  isLoading,
  onTogglePlayPause,
}: AudioPlayerProps) {
  const slot = useRef<HTMLDivElement>(null);
  useEffect(() => {
    registerMount(slot.current, mountKey);
    return () => registerMount(null, mountKey);
  }, [mountKey, registerMount]);

  const noAudio = audioUrl === null;
  const disabled = noAudio || isLoading;
  const time = disabled ? '0:00 / 0:00' : `${formatPlaybackTime(currentTime)} / ${formatPlaybackTime(duration)}`;
  const label = isPlaying ? 'Pause' : 'Play';

  return (
    <div data-view="audio-player" className="relative flex shrink-0 items-center gap-3 rounded-lg min-[1338px]:px-4 min-[1338px]:py-[10px]">
      <button
        type="button"
        aria-label={label}
        title={label}
        disabled={disabled}
        onClick={onTogglePlayPause}
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-accent text-accent-foreground transition-[filter] hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-50"
      >
        {isPlaying ? <Pause className="h-4 w-4" fill="currentColor" aria-hidden="true" /> : <Play className="ml-0.5 h-4 w-4" fill="currentColor" aria-hidden="true" />}
      </button>
      <div ref={slot} data-waveform-slot="" className="min-h-[30px] min-w-0 flex-1" />
      <span className="shrink-0 text-[10px] tabular-nums text-muted-foreground md:text-xs">{time}</span>
      {(noAudio || isLoading) && (
        <div className="absolute inset-0 flex items-center justify-center gap-2 rounded-lg bg-muted/70 text-xs text-muted-foreground backdrop-blur-[1px]">
          {noAudio ? (
            hasTranscript ? 'Audio expired' : 'Audio unavailable'
          ) : (
            <>
              <Icons.spinner className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />
              Loading
            </>
          )}
        </div>
      )}
    </div>
  );
}
