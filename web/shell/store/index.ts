export {
  addServerTranscript,
  compareRecordings,
  formatDurationHours,
  LAST_SELECTED_KEY,
  TRANSCRIPT_STORE_KEY,
  useTranscriptStore,
} from './transcript-store';
export type { RecordingListEntry, SelectedTranscript, ServerTranscriptInput, TranscriptState } from './transcript-store';
export type { PlayerControls, TranscriptRecord } from './transcript-types';
