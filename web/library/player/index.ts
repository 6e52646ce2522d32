export { AudioPlayer } from './audio-player';
export type { AudioPlayerProps } from './audio-player';
export { getTranscriptAudioSource } from './audio-source';
export type { AudioSourceEntry } from './audio-source';
export { formatPlaybackTime } from './format-playback-time';
export { useWaveformPlayer } from './use-waveform-player';
export type { WaveformPlayer } from './use-waveform-player';
