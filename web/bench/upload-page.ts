// The page's side of the upload benchmark, built on its own (vite.upload-page.config.ts) and put into the
// real program's page by the benchmark: the recording is read through the host and sent in parts by the same
// modules the capture views use. Nothing of it is part of the program's build.
import { uploadMultipart } from '../capture/upload/multipart';
import { readFile } from '../platform/fs';
import { apiFetch } from '../shell/session/api';

let held: Uint8Array | null = null;

/** Reads the recording through the host and keeps its bytes for `uploadHeld`; resolves with the read's time. */
async function readRecording(path: string): Promise<{ bytes: number; readMs: number }> {
  held = null;
  const started = performance.now();
  held = await readFile(path);
  return { bytes: held.byteLength, readMs: performance.now() - started };
}

/** Uploads the bytes that the last read kept, as the capture views do: a multipart upload under a fresh key. */
async function uploadHeld(serviceOrigin: string, authorization: string, resumeKey: string) {
  const bytes = held;
  if (!bytes) throw new Error('nothing read');
  const post = (body: object) =>
    apiFetch(`${serviceOrigin}/api/storage/multipart`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: authorization },
      body: JSON.stringify(body),
    });
  const started = performance.now();
  const result = await uploadMultipart({
    source: { size: bytes.byteLength, slice: (start, end) => bytes.slice(start, end) },
    filename: 'bench-upload.mp3',
    contentType: 'audio/mpeg',
    resumeKey,
    post,
  });
  return { ...result, uploadMs: performance.now() - started };
}

declare global {
  interface Window {
    __quellaryUploadBench?: { readRecording: typeof readRecording; uploadHeld: typeof uploadHeld };
  }
}

window.__quellaryUploadBench = { readRecording, uploadHeld };
