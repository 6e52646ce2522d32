// The file name that the save dialog proposes for a recording's audio. It comes from the service's record, so it
// is reduced to a bare name that cannot point the dialog at another folder or hold what a file name may not.
import { splitExtension } from './groups';

const NOT_IN_FILE_NAMES = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;

/** The recording's name, or "recording-<id>", as an MP3 file name in whatever folder the user picks. */
export function defaultAudioFileName(name: string | undefined, id: string): string {
  const given = name || `recording-${id}`;
  const base = given.slice(Math.max(given.lastIndexOf('/'), given.lastIndexOf('\\')) + 1);
  const stem = splitExtension(base).stem.replace(NOT_IN_FILE_NAMES, '_');
  // A name of dots alone would be a folder of its own.
  return `${/^\.*$/.test(stem) ? `recording-${id}`.replace(NOT_IN_FILE_NAMES, '_') : stem}.mp3`;
}
