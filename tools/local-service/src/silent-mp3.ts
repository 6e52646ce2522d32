// A real MP3 of silence, for fixture transcripts: 16 kHz mono at 64 kbit/s, as the client's recordings are. Each
// frame is a header and zeroed side information, which every decoder plays as 36 ms of silence.

const FRAME_BYTES = 288; // 72 * 64000 / 16000
const FRAME_SECONDS = 576 / 16_000;
// MPEG-2, Layer III, no CRC; 64 kbit/s, 16 kHz, no padding; mono.
const HEADER = [0xff, 0xf3, 0x88, 0xc0];

export function silentMp3(seconds: number): Buffer {
  const frames = Math.max(1, Math.round(seconds / FRAME_SECONDS));
  const bytes = Buffer.alloc(frames * FRAME_BYTES);
  for (let frame = 0; frame < frames; frame += 1) bytes.set(HEADER, frame * FRAME_BYTES);
  return bytes;
}
