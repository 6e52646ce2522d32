// Records that the capture views, the upload and the recordings list share with the native host and the service.

/** One file of the recordings folder, as the host lists it. */
export interface Recording {
  /** The file name, as `filename`. */
  id: string;
  filename: string;
  /** Bytes. */
  size: number;
  /** The file's creation time as local RFC 3339 text. */
  created_at: string;
  /** The full path. */
  local_path: string;
}

/** One capture device as the host lists it; an empty `id` stands for the default device. */
export interface Microphone {
  name: string;
  id: string;
}

export type { TranscriptRecord } from '../shell/store';
