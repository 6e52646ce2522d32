// The one audio player of the signed-in view: a waveform (wavesurfer.js, loaded when the first source comes)
// over the media element, drawn into one container that moves between the places that show the player.
import { useCallback, useEffect, useRef, useState } from 'react';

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

/** The part of a wavesurfer.js instance that the player uses. */
export interface WaveformInstance {
  on(event: string, handler: (...args: unknown[]) => void): unknown;
  unAll(): void;
  load(url: string): Promise<unknown> | unknown;
  play(): Promise<unknown> | unknown;
  pause(): void;
  playPause(): Promise<unknown> | unknown;
  isPlaying(): boolean;
  seekTo(fraction: number): void;
  getDuration(): number;
  getCurrentTime(): number;
  destroy(): void;
}

export const WAVEFORM_OPTIONS = {
  waveColor: '#e5e5e5',
  progressColor: '#737373',
  cursorColor: 'hsl(var(--magenta))',
  cursorWidth: 1,
  barWidth: 2,
  barGap: 2,
  barRadius: 3,
  height: 30,
  normalize: true,
  backend: 'MediaElement',
  dragToSeek: true,
  // A type no media element plays: the element then streams the file from its own address instead of from a
  // blob address of the bytes fetched for the waveform. The web engine's media pipeline takes a blob address
  // in through the page's main thread, and a pipeline started or torn down while that load runs (a click on
  // another recording) can hang the page for good.
  blobMimeType: 'application/octet-stream',
} as const;

type CreateWaveform = (options: typeof WAVEFORM_OPTIONS & { container: HTMLElement }) => WaveformInstance;

let library: Promise<CreateWaveform> | null = null;
function loadLibrary(): Promise<CreateWaveform> {
  library ??= import('wavesurfer.js').then(
    ({ default: WaveSurfer }) => (options) => WaveSurfer.create(options) as unknown as WaveformInstance,
  );
  return library;
}

// Promises of the library (load, play) that reject are logged, never left unhandled.
function settle(result: unknown, label: string, onFailure?: () => void): void {
  if (result && typeof (result as Promise<unknown>).then === 'function') {
    (result as Promise<unknown>).then(undefined, (error: unknown) => {
      console.error(label, error);
      onFailure?.();
    });
  }
}

function tearDown(instance: WaveformInstance): void {
  try {
    instance.unAll();
    if (instance.isPlaying()) instance.pause();
    instance.destroy();
  } catch (error) {
    console.warn('WaveSurfer cleanup warning:', error);
  }
}

function createContainer(): HTMLDivElement | null {
  if (typeof document === 'undefined') return null;
  const container = document.createElement('div');
  container.className = 'w-full';
  container.style.minHeight = '30px';
  return container;
}

export function useWaveformPlayer(source: string | null): WaveformPlayer {
  const container = useRef<HTMLDivElement | null>(null);
  container.current ??= createContainer();
  const instance = useRef<WaveformInstance | null>(null);
  const mounts = useRef(new Map<string, HTMLElement>());
  const activeKey = useRef<string | null>(null);
  const [isPlaying, setIsPlaying] = useState(false);
  const [currentTime, setCurrentTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [isLoading, setIsLoading] = useState(false);

  const controls = useRef<PlayerControls>({
    seekTo(seconds) {
      const current = instance.current;
      if (!current) return;
      const known = current.getDuration();
      const total = Number.isFinite(known) && known > 0 ? known : 1;
      current.seekTo(Math.min(1, Math.max(0, seconds / total)));
    },
    play() {
      if (instance.current) settle(instance.current.play(), 'WaveSurfer play error:');
    },
    pause() {
      instance.current?.pause();
    },
    getCurrentTime() {
      return instance.current?.getCurrentTime() ?? 0;
    },
  }).current;

  const togglePlayPause = useCallback(() => {
    if (instance.current) settle(instance.current.playPause(), 'WaveSurfer play error:');
  }, []);

  const place = (key: string) => {
    const element = mounts.current.get(key);
    const shared = container.current;
    if (element && shared && shared.parentElement !== element) element.append(shared);
  };

  const registerMount = useCallback((element: HTMLElement | null, key: string) => {
    if (!element) {
      mounts.current.delete(key);
      return;
    }
    mounts.current.set(key, element);
    if (activeKey.current === key) place(key);
  }, []);

  const setActiveMount = useCallback((key: string) => {
    if (activeKey.current === key) return;
    activeKey.current = key;
    place(key);
  }, []);

  useEffect(() => {
    const shared = container.current;
    setIsPlaying(false);
    setCurrentTime(0);
    if (!source || !shared) {
      setDuration(0);
      setIsLoading(false);
      return;
    }
    setIsLoading(true);
    let disposed = false;
    let created: WaveformInstance | null = null;
    // Events of an instance that has been replaced or destroyed change nothing.
    const live = () => !disposed && created !== null && instance.current === created;

    loadLibrary()
      .then((create) => {
        if (disposed) return;
        const waveform = create({ ...WAVEFORM_OPTIONS, container: shared });
        created = waveform;
        instance.current = waveform;
        waveform.on('ready', () => {
          if (!live()) return;
          setDuration(waveform.getDuration() || 0);
          setIsLoading(false);
        });
        waveform.on('audioprocess', () => {
          if (live()) setCurrentTime(waveform.getCurrentTime() || 0);
        });
        waveform.on('play', () => live() && setIsPlaying(true));
        waveform.on('pause', () => live() && setIsPlaying(false));
        waveform.on('error', (error) => {
          if (!live()) return;
          console.error('WaveSurfer error:', error);
          setIsLoading(false);
        });
        try {
          settle(waveform.load(source), 'WaveSurfer load error:', () => live() && setIsLoading(false));
        } catch (error) {
          console.error('WaveSurfer load error:', error);
          setIsLoading(false);
        }
      })
      .catch((error: unknown) => {
        console.error('WaveSurfer load error:', error);
        if (!disposed) setIsLoading(false);
      });

    return () => {
      disposed = true;
      if (created) {
        if (instance.current === created) instance.current = null;
        tearDown(created);
      }
    };
  }, [source]);

  return { registerMount, setActiveMount, isPlaying, currentTime, duration, isLoading, controls, togglePlayPause };
}
