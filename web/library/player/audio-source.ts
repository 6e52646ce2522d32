// Where the player takes a transcript's audio from: the local recording when this machine has it, else the
// service's copy.
import { convertFileSrc } from '../../platform';

/** What the player needs of a list entry or of the selected transcript. */
export interface AudioSourceEntry {
  localFilePath?: string | undefined;
  audio_url?: string | undefined;
}

/** The local recording through the host's local-file address, else the service's `audio_url`, else null. */
export function getTranscriptAudioSource(entry: AudioSourceEntry | null | undefined): string | null {
  if (!entry) return null;
  if (entry.localFilePath) {
    try {
      return convertFileSrc(entry.localFilePath);
    } catch {
      // A path the host cannot turn into an address: the service's audio, if any, plays instead.
    }
  }
  return entry.audio_url || null;
}
