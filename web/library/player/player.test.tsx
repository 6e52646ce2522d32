import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AudioPlayer, type AudioPlayerProps } from './audio-player';
import { getTranscriptAudioSource } from './audio-source';
import { formatPlaybackTime } from './format-playback-time';
import { useWaveformPlayer, WAVEFORM_OPTIONS } from './use-waveform-player';

class FakeWaveform {
  static made: FakeWaveform[] = [];
  handlers = new Map<string, Array<(...args: unknown[]) => void>>();
  playing = false;
  duration = 0;
  time = 0;
  destroyed = false;
  static nextLoad: (() => Promise<unknown>) | null = null;
  playResult: Promise<unknown> = Promise.resolve();
  load = vi.fn((_url: string) => FakeWaveform.nextLoad?.() ?? Promise.resolve());
  seekTo = vi.fn();
  play = vi.fn(() => this.playResult);
  pause = vi.fn();
  playPause = vi.fn(() => Promise.resolve());
  // Keeps its handlers, like a library that still reports while it is torn down.
  unAll = vi.fn();
  destroy = vi.fn(() => (this.destroyed = true));
  constructor(readonly options: Record<string, unknown>) {
    FakeWaveform.made.push(this);
  }
  on(event: string, handler: (...args: unknown[]) => void) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }
  emit(event: string, ...args: unknown[]) {
    act(() => this.handlers.get(event)?.forEach((handler) => handler(...args)));
  }
  isPlaying = () => this.playing;
  getDuration = () => this.duration;
  getCurrentTime = () => this.time;
}

vi.mock('wavesurfer.js', () => ({ default: { create: (options: Record<string, unknown>) => new FakeWaveform(options) } }));

beforeEach(() => {
  FakeWaveform.made = [];
  FakeWaveform.nextLoad = null;
});
afterEach(() => vi.restoreAllMocks());

const live = () => FakeWaveform.made.filter((waveform) => !waveform.destroyed);

describe('getTranscriptAudioSource', () => {
  it.each([
    ['no transcript', null, null],
    ['a local recording', { localFilePath: '/data/Quellary/recordings/a b.mp3', audio_url: 'https://s/a.mp3' }, 'asset://localhost/%2Fdata%2FQuellary%2Frecordings%2Fa%20b.mp3'],
    ['a path that makes no address', { localFilePath: '/x/\uD800.mp3', audio_url: 'https://s/a.mp3' }, 'https://s/a.mp3'],
    ['the service audio', { audio_url: 'https://s/a.mp3' }, 'https://s/a.mp3'],
    ['neither', { localFilePath: '/x/\uD800.mp3' }, null],
  ])('chooses for %s', (_name, entry, source) => {
    expect(getTranscriptAudioSource(entry)).toBe(source);
  });
});

describe('formatPlaybackTime', () => {
  it.each([
    [5.9, '0:05'],
    [3725.4, '62:05'],
    [4500, '75:00'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
  ])('%d s reads %s', (seconds, text) => {
    expect(formatPlaybackTime(seconds)).toBe(text);
  });
});

describe('useWaveformPlayer', () => {
  it('loads a source, reports ready, seeks by fraction and plays', async () => {
    const { result } = renderHook(({ source }) => useWaveformPlayer(source), { initialProps: { source: 'https://s/a.mp3' as string | null } });
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(1));
    const waveform = FakeWaveform.made[0] as FakeWaveform;
    expect(waveform.options).toMatchObject({ ...WAVEFORM_OPTIONS });
    expect(waveform.load).toHaveBeenCalledWith('https://s/a.mp3');
    waveform.duration = 600;
    waveform.emit('ready');
    expect(result.current).toMatchObject({ duration: 600, isLoading: false });
    result.current.controls.seekTo(90);
    result.current.controls.play();
    expect(waveform.seekTo).toHaveBeenLastCalledWith(0.15);
    expect(waveform.play).toHaveBeenCalled();
    result.current.controls.seekTo(900);
    expect(waveform.seekTo).toHaveBeenLastCalledWith(1);
    waveform.emit('play');
    waveform.time = 91.5;
    waveform.emit('audioprocess');
    expect(result.current).toMatchObject({ isPlaying: true, currentTime: 91.5 });
    waveform.emit('pause');
    expect(result.current.isPlaying).toBe(false);
  });

  it('counts an unknown duration as 1 when seeking', async () => {
    const { result } = renderHook(() => useWaveformPlayer('https://s/a.mp3'));
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(1));
    result.current.controls.seekTo(0.25);
    expect(FakeWaveform.made[0]?.seekTo).toHaveBeenCalledWith(0.25);
  });

  it('does nothing without a source', () => {
    const { result } = renderHook(() => useWaveformPlayer(null));
    const { controls } = result.current;
    controls.seekTo(5);
    controls.play();
    controls.pause();
    result.current.togglePlayPause();
    expect(controls.getCurrentTime()).toBe(0);
    expect(result.current).toMatchObject({ isLoading: false, isPlaying: false, duration: 0, currentTime: 0 });
    expect(FakeWaveform.made).toHaveLength(0);
  });

  it('keeps one instance through quick switches and ignores a replaced one', async () => {
    const { result, rerender } = renderHook(({ source }) => useWaveformPlayer(source), { initialProps: { source: 'a' } });
    const controls = result.current.controls;
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(1));
    rerender({ source: 'b' });
    rerender({ source: 'c' });
    await waitFor(() => expect(live()).toHaveLength(1));
    const [first] = FakeWaveform.made as [FakeWaveform];
    expect(first.destroyed).toBe(true);
    expect(first.unAll).toHaveBeenCalled();
    first.duration = 10;
    first.emit('ready');
    expect(result.current).toMatchObject({ isLoading: true, duration: 0 });
    expect(live()[0]?.load).toHaveBeenCalledWith('c');
    expect(result.current.controls).toBe(controls);
  });

  it('pauses a playing waveform before it goes, and logs a failing clean-up', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { rerender, unmount } = renderHook(({ source }) => useWaveformPlayer(source), { initialProps: { source: 'a' } });
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(1));
    const first = FakeWaveform.made[0] as FakeWaveform;
    first.playing = true;
    rerender({ source: 'b' });
    expect(first.pause).toHaveBeenCalled();
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(2));
    const second = FakeWaveform.made[1] as FakeWaveform;
    second.destroy.mockImplementation(() => {
      throw new Error('gone');
    });
    unmount();
    expect(warn).toHaveBeenCalledWith('WaveSurfer cleanup warning:', expect.any(Error));
  });

  it('logs a load or play that fails and ends the loading state', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useWaveformPlayer('https://s/missing.mp3'));
    await waitFor(() => expect(FakeWaveform.made).toHaveLength(1));
    const waveform = FakeWaveform.made[0] as FakeWaveform;
    waveform.emit('error', new Error('decode'));
    expect(error).toHaveBeenCalledWith('WaveSurfer error:', expect.any(Error));
    expect(result.current.isLoading).toBe(false);
    waveform.playResult = Promise.reject(new Error('NotAllowedError'));
    result.current.controls.play();
    await waitFor(() => expect(error).toHaveBeenCalledWith('WaveSurfer play error:', expect.any(Error)));
  });

  it('logs a rejected load and ends the loading state', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    FakeWaveform.nextLoad = () => Promise.reject(new Error('404'));
    const { result } = renderHook(() => useWaveformPlayer('https://s/missing.mp3'));
    await waitFor(() => expect(error).toHaveBeenCalledWith('WaveSurfer load error:', expect.any(Error)));
    expect(result.current.isLoading).toBe(false);
  });

  it.each([
    ['registered first, activated after', true],
    ['activated first, registered after', false],
  ])('moves the waveform into its slot when %s', (_name, registerFirst) => {
    const { result } = renderHook(() => useWaveformPlayer(null));
    const slot = document.createElement('div');
    if (registerFirst) {
      result.current.registerMount(slot, 'desktop');
      expect(slot.childElementCount).toBe(0);
      result.current.setActiveMount('desktop');
    } else {
      result.current.setActiveMount('desktop');
      result.current.registerMount(slot, 'desktop');
    }
    const shared = slot.firstElementChild as HTMLElement;
    expect(shared.className).toBe('w-full');
    expect(shared.style.minHeight).toBe('30px');
    const other = document.createElement('div');
    result.current.registerMount(other, 'other');
    result.current.setActiveMount('desktop');
    expect(slot.firstElementChild).toBe(shared);
    result.current.setActiveMount('other');
    expect(other.firstElementChild).toBe(shared);
    result.current.registerMount(null, 'other');
    expect(other.firstElementChild).toBe(shared);
  });
});

describe('AudioPlayer', () => {
  const props = (overrides: Partial<AudioPlayerProps> = {}): AudioPlayerProps => ({
    mountKey: 'desktop',
    registerMount: vi.fn(),
    audioUrl: 'https://s/a.mp3',
    hasTranscript: true,
    isPlaying: false,
    currentTime: 65.2,
    duration: 4500,
    isLoading: false,
    onTogglePlayPause: vi.fn(),
    ...overrides,
  });

  it.each<[string, Partial<AudioPlayerProps>, string | null, string, boolean, string]>([
    ['expired audio', { audioUrl: null }, 'Audio expired', 'Play', true, '0:00 / 0:00'],
    ['no audio', { audioUrl: null, hasTranscript: false }, 'Audio unavailable', 'Play', true, '0:00 / 0:00'],
    ['loading', { isLoading: true }, 'Loading', 'Play', true, '0:00 / 0:00'],
    ['paused', {}, null, 'Play', false, '1:05 / 75:00'],
    ['playing', { isPlaying: true }, null, 'Pause', false, '1:05 / 75:00'],
  ])('shows the %s state', (_name, overrides, overlay, label, disabled, time) => {
    render(<AudioPlayer {...props(overrides)} />);
    const button = screen.getByRole('button', { name: label });
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
    expect(screen.getByText(time)).toBeTruthy();
    for (const text of ['Audio expired', 'Audio unavailable', 'Loading']) {
      expect(screen.queryByText(text) !== null).toBe(text === overlay);
    }
  });

  it('registers its slot under its key and withdraws it when it goes', () => {
    const registerMount = vi.fn();
    const { unmount } = render(<AudioPlayer {...props({ registerMount })} />);
    expect(registerMount).toHaveBeenCalledWith(expect.any(HTMLDivElement), 'desktop');
    unmount();
    expect(registerMount).toHaveBeenLastCalledWith(null, 'desktop');
  });
});
