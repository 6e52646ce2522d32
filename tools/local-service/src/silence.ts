// Whether a stored recording holds any sound: the converter decodes it and reports its loudest sample. Only
// files that begin like audio are decoded; anything else (test bytes, an unreadable file) counts as sound, as
// does a machine without the converter.
import { execFile } from 'node:child_process';
import { closeSync, openSync, readSync } from 'node:fs';

/** Quieter than this at its loudest, a recording holds no sound (digital silence reads about -91 dB). */
export const SILENCE_MAX_DB = -60;

function head(file: string, length: number): Buffer {
  const bytes = Buffer.alloc(length);
  let descriptor: number | undefined;
  try {
    descriptor = openSync(file, 'r');
    const read = readSync(descriptor, bytes, 0, length, 0);
    return bytes.subarray(0, read);
  } catch {
    return Buffer.alloc(0);
  } finally {
    if (descriptor !== undefined) closeSync(descriptor);
  }
}

/** An ID3 tag, an MPEG frame, or a WAV, FLAC or Ogg header. */
export function looksLikeAudio(file: string): boolean {
  const bytes = head(file, 4);
  if (bytes.length < 4) return false;
  const text = bytes.toString('latin1');
  if (text.startsWith('ID3') || text === 'RIFF' || text === 'fLaC' || text === 'OggS') return true;
  return bytes[0] === 0xff && ((bytes[1] ?? 0) & 0xe0) === 0xe0;
}

/** The loudest sample in dB as the converter reports it; null when it could not tell. */
export function maxVolumeDb(file: string, converter = 'ffmpeg'): Promise<number | null> {
  return new Promise((resolve) => {
    execFile(
      converter,
      ['-hide_banner', '-nostats', '-i', file, '-af', 'volumedetect', '-f', 'null', '-'],
      { timeout: 120_000, maxBuffer: 16 * 1024 * 1024 },
      (error, _stdout, stderr) => {
        if (error) return resolve(null);
        const found = /max_volume:\s*(-?inf|-?\d+(?:\.\d+)?) dB/.exec(String(stderr))?.[1];
        if (found === undefined) return resolve(null);
        resolve(found.endsWith('inf') ? -Infinity : Number(found));
      },
    );
  });
}

/** True only for a recording that decodes and stays below the silence level throughout. */
export async function isSilentRecording(file: string): Promise<boolean> {
  if (!looksLikeAudio(file)) return false;
  const loudest = await maxVolumeDb(file);
  return loudest !== null && loudest < SILENCE_MAX_DB;
}
