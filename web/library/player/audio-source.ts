import { convertFileSrc } from '../../platform';

/** What the player needs of a list entry or of the selected transcript. */
export interface AudioSourceEntry {
  localFilePath?: string | undefined;
  audio_url?: string | undefined;
}

/** The local recording through the host's file address when there is one, else the service's audio, else none. */
export function getTranscriptAudioSource(entry: AudioSourceEntry | null | undefined): string | null {
  if (!entry) return null;
  if (entry.localFilePath) {
    try {
      return convertFileSrc(entry.localFilePath);
    } catch {
      // Fall back to the service's copy of the audio.
    }
  }
  return entry.audio_url || null;
}
