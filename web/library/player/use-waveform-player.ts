import { useMemo } from 'react';

import type { PlayerControls } from '../../shell/store';

export interface WaveformPlayer {
  /** Registers (or, with null, removes) the slot that the waveform moves into while `key` is active. */
  registerMount: (element: HTMLElement | null, key: string) => void;
  setActiveMount: (key: string) => void;
  isPlaying: boolean;
  /** Seconds. */
  currentTime: number;
  /** Seconds. */
  duration: number;
  isLoading: boolean;
  /** One object for the hook's whole life. */
  controls: PlayerControls;
  togglePlayPause: () => void;
}

const noop = () => {};

/** The one waveform player of an audio source (placeholder until the player lands): nothing loads or plays. */
export function useWaveformPlayer(_source: string | null): WaveformPlayer {
  const controls = useMemo<PlayerControls>(() => ({ seekTo: noop, play: noop, pause: noop, getCurrentTime: () => 0 }), []);
  return {
    registerMount: noop,
    setActiveMount: noop,
    isPlaying: false,
    currentTime: 0,
    duration: 0,
    isLoading: false,
    controls,
    togglePlayPause: noop,
  };
}
