// A real MP3 of a quiet tone, for fixture transcripts: 16 kHz mono at 64 kbit/s, as the client's recordings are.
// A tone rather than silence, since a transcription job refuses a recording of silence as holding no audio, and a
// fixture's audio stands for a recording that was transcribed. The converter makes ten seconds of it once, with
// frames that do not borrow from each other, and longer recordings repeat those frames.
import { spawnSync } from 'node:child_process';

import { silentMp3 } from './silent-mp3.ts';

const FRAME_BYTES = 288; // 72 * 64000 / 16000, no padding at this rate
const FRAME_SECONDS = 576 / 16_000;

let frames: Buffer | null | undefined;

function toneFrames(): Buffer | null {
  if (frames !== undefined) return frames;
  const made = spawnSync(
    'ffmpeg',
    ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=10', '-af', 'volume=0.2',
      '-ac', '1', '-ar', '16000', '-c:a', 'libmp3lame', '-b:a', '64k', '-reservoir', '0',
      '-write_xing', '0', '-id3v2_version', '0', '-write_id3v1', '0', '-f', 'mp3', 'pipe:1'],
    { maxBuffer: 1 << 20 },
  );
  const bytes = made.status === 0 ? made.stdout : null;
  // Only a stream of whole frames of the expected size can be repeated frame by frame.
  frames = bytes && bytes.length >= FRAME_BYTES && bytes.length % FRAME_BYTES === 0 && bytes[0] === 0xff ? bytes : null;
  return frames;
}

/** About `seconds` of the tone, or of silence where the converter cannot make the tone. */
export function toneMp3(seconds: number): Buffer {
  const tone = toneFrames();
  if (!tone) return silentMp3(seconds);
  const count = Math.max(1, Math.round(seconds / FRAME_SECONDS));
  const bytes = Buffer.alloc(count * FRAME_BYTES);
  for (let offset = 0; offset < bytes.length; offset += tone.length) tone.copy(bytes, offset, 0, Math.min(tone.length, bytes.length - offset));
  return bytes;
}
