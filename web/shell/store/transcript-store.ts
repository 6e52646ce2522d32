import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

import type { PlayerControls, TranscriptRecord } from './transcript-types';

/** The transcript open in the editor, the AI panel and the player: a service record, whole or in part. */
export type SelectedTranscript = Partial<TranscriptRecord> & {
  id: string;
  /** The local MP3 of this recording; the player then plays the local file. */
  localFilePath?: string;
  /** For a translation: the transcript that it translates. */
  parent_id?: string;
  is_translation?: boolean;
  isFailed?: boolean;
  status?: string;
  errorMessage?: string;
};

/** One item of the recordings list: a service transcript, a local recording not uploaded yet, or cached audio. */
export interface RecordingListEntry {
  id?: string | undefined;
  name?: string | undefined;
  nameIndex?: number | undefined;
  displayName?: string | undefined;
  /** As shown, such as 1:02:03 or 4:05. */
  duration?: string | undefined;
  duration_hours?: number | undefined;
  hasTranscript?: boolean | undefined;
  transcriptText?: string | undefined;
  audio_url?: string | undefined;
  original_file_url?: string | undefined;
  created_at?: string | undefined;
  language?: string | undefined;
  output_format?: string | undefined;
  enable_diarization?: boolean | undefined;
  raw_transcript_with_timestamps?: unknown | undefined;
  error_code?: string | undefined;
  status?: string | undefined;
  isFailed?: boolean | undefined;
  isBalanceError?: boolean | undefined;
  errorMessage?: string | undefined;
  canRetry?: boolean | undefined;
  isVirtual?: boolean | undefined;
  localFilePath?: string | undefined;
}

/** What the capture views hand to addServerTranscript: the service's keys and their own list-side keys. */
export type ServerTranscriptInput = Partial<TranscriptRecord> & {
  id: string;
  isFailed?: boolean;
  isVirtual?: boolean;
  canRetry?: boolean;
  errorMessage?: string;
  status?: string;
  localFilePath?: string;
};

type Update<T> = T | ((current: T) => T);

export interface TranscriptState {
  selectedTranscript: SelectedTranscript | null;
  autoTranscribe: boolean;
  playerControls: PlayerControls | null;
  isTranscribing: boolean;
  fileQueueCount: number;
  recordings: RecordingListEntry[];
  isLoading: boolean;
  isLoadingMore: boolean;
  hasMore: boolean;
  nextCursor: string | null;
  isOffline: boolean;
  reconnectAt: number;
  translatingIds: Set<string>;

  setSelectedTranscript(transcript: SelectedTranscript | null): void;
  setAutoTranscribe(value: boolean): void;
  setPlayerControls(controls: PlayerControls | null): void;
  setIsTranscribing(value: boolean): void;
  setFileQueueCount(count: Update<number>): void;
  addNewRecording(entry: RecordingListEntry): void;
  updateTranscriptInList(id: string, fields: Partial<RecordingListEntry>): void;
  setRecordings(recordings: Update<RecordingListEntry[]>): void;
  setPagination(nextCursor: string | null, hasMore: boolean): void;
  setIsLoading(value: boolean): void;
  setIsLoadingMore(value: boolean): void;
  setHasMore(value: boolean): void;
  setNextCursor(value: string | null): void;
  setIsOffline(value: boolean): void;
  setReconnectAt(value: number): void;
  addTranslatingId(id: string): void;
  removeTranslatingId(id: string): void;
  getLastSelectedTranscriptId(): string | null;
}

export const TRANSCRIPT_STORE_KEY = 'quellary-transcript-store';
export const LAST_SELECTED_KEY = 'lastSelectedTranscriptId';

/** Hours as the list shows them: H:MM:SS from one hour on, else M:SS. */
export function formatDurationHours(hours: number): string {
  const total = Math.floor(hours * 3600);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** "meeting.mp3" with index 2 is "meeting (2).mp3"; a name without "." gets the suffix at its end. */
export function displayNameFor(name: string | undefined, nameIndex: number): string | undefined {
  if (nameIndex <= 1 || !name) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot === -1 ? name : name.slice(0, dot);
  const extension = dot === -1 ? '' : name.slice(dot);
  return `${stem} (${nameIndex})${extension}`;
}

// An entry without a date counts as time 0 and goes last; so does one whose date does not parse.
function timeOf(entry: RecordingListEntry): number {
  const time = entry.created_at ? Date.parse(entry.created_at) : 0;
  return Number.isNaN(time) ? 0 : time;
}

/** Newest first; equal times by id. The recordings list sorts its own loads by the same rule. */
export function compareRecordings(a: RecordingListEntry, b: RecordingListEntry): number {
  return timeOf(b) - timeOf(a) || (a.id ?? '').localeCompare(b.id ?? '');
}

function withRecording(recordings: RecordingListEntry[], entry: RecordingListEntry): RecordingListEntry[] | null {
  const index = recordings.findIndex((listed) => listed.id === entry.id);
  if (index !== -1) {
    // A failure report never overwrites what is listed; anything else is merged in place, keeping the name.
    if (entry.isFailed) return null;
    const listed = recordings[index] as RecordingListEntry;
    const merged: RecordingListEntry = { ...listed, ...entry };
    if ('name' in listed) merged.name = listed.name;
    else delete merged.name;
    return recordings.map((item, i) => (i === index ? merged : item));
  }
  const name = entry.name;
  const nameIndex = name
    ? 1 + recordings.reduce((highest, listed) => (listed.name === name ? Math.max(highest, listed.nameIndex ?? 0) : highest), 0)
    : 1;
  const added: RecordingListEntry = {
    ...entry,
    nameIndex,
    displayName: displayNameFor(name, nameIndex),
    created_at: entry.created_at ?? new Date().toISOString(),
  };
  if (added.displayName === undefined) delete added.displayName;
  return [...recordings, added].sort(compareRecordings);
}

function readLastSelected(): string | null {
  try {
    return localStorage.getItem(LAST_SELECTED_KEY);
  } catch {
    return null;
  }
}

export const useTranscriptStore = create<TranscriptState>()(
  persist(
    (set, get) => ({
      selectedTranscript: null,
      autoTranscribe: true,
      playerControls: null,
      isTranscribing: false,
      fileQueueCount: 0,
      recordings: [],
      isLoading: true,
      isLoadingMore: false,
      hasMore: false,
      nextCursor: null,
      isOffline: false,
      reconnectAt: 0,
      translatingIds: new Set<string>(),

      setSelectedTranscript(transcript) {
        let stored = transcript;
        if (transcript && !transcript.localFilePath) {
          const source = get().recordings.find(
            (entry) => entry.id === transcript.id || (transcript.parent_id !== undefined && entry.id === transcript.parent_id),
          );
          if (source?.localFilePath) stored = { ...transcript, localFilePath: source.localFilePath };
        }
        set({ selectedTranscript: stored });
        if (stored?.id) {
          try {
            localStorage.setItem(LAST_SELECTED_KEY, stored.id);
          } catch {
            // The selection stands even when it cannot be remembered.
          }
        }
      },
      setAutoTranscribe: (autoTranscribe) => set({ autoTranscribe }),
      setPlayerControls: (playerControls) => set({ playerControls }),
      setIsTranscribing: (isTranscribing) => set({ isTranscribing }),
      setFileQueueCount: (count) =>
        set((state) => ({ fileQueueCount: typeof count === 'function' ? count(state.fileQueueCount) : count })),
      addNewRecording: (entry) =>
        set((state) => {
          const recordings = withRecording(state.recordings, entry);
          return recordings ? { recordings } : {};
        }),
      updateTranscriptInList: (id, fields) =>
        set((state) =>
          state.recordings.some((entry) => entry.id === id)
            ? { recordings: state.recordings.map((entry) => (entry.id === id ? { ...entry, ...fields } : entry)) }
            : {},
        ),
      setRecordings: (recordings) =>
        set((state) => ({ recordings: typeof recordings === 'function' ? recordings(state.recordings) : recordings })),
      setPagination: (nextCursor, hasMore) => set({ nextCursor, hasMore }),
      setIsLoading: (isLoading) => set({ isLoading }),
      setIsLoadingMore: (isLoadingMore) => set({ isLoadingMore }),
      setHasMore: (hasMore) => set({ hasMore }),
      setNextCursor: (nextCursor) => set({ nextCursor }),
      setIsOffline: (isOffline) => set({ isOffline }),
      setReconnectAt: (reconnectAt) => set({ reconnectAt }),
      addTranslatingId: (id) => set((state) => ({ translatingIds: new Set(state.translatingIds).add(id) })),
      removeTranslatingId: (id) =>
        set((state) => {
          const translatingIds = new Set(state.translatingIds);
          translatingIds.delete(id);
          return { translatingIds };
        }),
      getLastSelectedTranscriptId: () => get().selectedTranscript?.id || readLastSelected(),
    }),
    {
      name: TRANSCRIPT_STORE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ autoTranscribe: state.autoTranscribe }),
    },
  ),
);

/** Puts one transcript or local recording into the list; every field is carried, also without a value. */
export function addServerTranscript(record: ServerTranscriptInput): void {
  const text = record.transcript_text;
  const entry: RecordingListEntry = {
    id: record.id,
    name: record.filename,
    duration: formatDurationHours(record.duration || 0),
    duration_hours: record.duration || 0,
    hasTranscript: Boolean(text),
    transcriptText: text ? text : undefined,
    audio_url: record.audio_url,
    created_at: record.created_at,
    language: record.language,
    output_format: record.output_format,
    enable_diarization: record.enable_diarization,
    raw_transcript_with_timestamps: record.raw_transcript_with_timestamps,
    isFailed: record.isFailed,
    isVirtual: record.isVirtual,
    canRetry: record.canRetry,
    errorMessage: record.errorMessage,
    status: record.status,
    localFilePath: record.localFilePath,
  };
  useTranscriptStore.getState().addNewRecording(entry);
}
