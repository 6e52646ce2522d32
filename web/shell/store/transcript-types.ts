// The service's record of one transcript and the waveform player's controls, as the shared store keeps them.

/** The service's JSON record of one transcript and its audio; the keys that the web interface relies on. */
export interface TranscriptRecord {
  id: string;
  filename?: string;
  /** Length in hours. */
  duration?: number;
  /** Empty or absent while no transcript exists. */
  transcript_text?: string;
  audio_url?: string;
  /** ISO 8601 date and time. */
  created_at?: string;
  /** A language code or "auto". */
  language?: string;
  output_format?: 'plain' | 'timestamps';
  enable_diarization?: boolean;
  /** Passed through unread. */
  raw_transcript_with_timestamps?: unknown;
  /** The transcript that a translation translates. */
  original_transcript_id?: string;
  /** For a translation: the transcript that it was made from. */
  parent_id?: string | null;
  is_translation?: boolean;
  /** "failed" for a transcription that failed on the service; other values while it waits or runs. */
  status?: string;
  /** Why the service's transcription failed. */
  error_message?: string | null;
  /** 1-based position among the user's transcripts of the same filename; a number or numeric text. */
  name_index?: number | string;
  /** The uploaded file, set once an upload has finished. */
  original_file_url?: string;
  /** For a record still waiting for its upload: how the last upload attempt ended. */
  error_code?: string;
}

/** The waveform player's controls; each call does nothing while no waveform exists. */
export interface PlayerControls {
  /** Jumps to that time as a fraction of the duration (a duration of 0 counts as 1). */
  seekTo(seconds: number): void;
  play(): void;
  pause(): void;
  /** Seconds; 0 when nothing is loaded. */
  getCurrentTime(): number;
}
