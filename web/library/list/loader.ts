// The recordings list's loader: the service's transcript list page by page, joined with what exists only on this
// machine, with one load at a time, a watchdog that frees a load that hangs, and the fallback to the local
// recordings when the service cannot be reached.
import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import type { ToastOptions } from '../../shell/toast';
import type { AudioBlobRecord } from './audio-cache';
import { isListedRow, toCachedAudioEntry, toDiskEntry, toListEntry, toSelectedTranscript, type Recording, type TranscriptRow } from './entries';
import { appendPage, countInFlight, markRetryable, mergeFirstPage, withCachedAudio, withDiskFiles, type LocalMap } from './merge';

export const PAGE_SIZE = 50;
export const WATCHDOG_MS = 15_000;
export const NORMAL_RETRIES = { retries: 3, baseMs: 1_500 } as const;
export const SILENT_RETRIES = { retries: 2, baseMs: 1_000 } as const;

export const UPDATED_TEXT_PREFIX = 'transcript_updated_';
export const UNSAVED_FLAG_PREFIX = 'transcript_unsaved_';
export const LAST_TRANSCRIPT_KEY = 'lastTranscriptId';

export interface LoadOptions {
  /** The first page, joined with the list; otherwise the page after the cursor, appended. */
  reset?: boolean;
  /** Keeps the list on screen, retries less, skips the local merge and shows no failure toast. */
  silent?: boolean;
  /** Does not bring back the last selected transcript. */
  skipAutoSelect?: boolean;
}

export type WithRetry = <T>(operation: () => Promise<T>, retries?: number, baseMs?: number) => Promise<T>;

export interface AudioCacheReader {
  listAudioBlobIds(): Promise<string[]>;
  getAudioBlobRecord(id: string): Promise<AudioBlobRecord | null>;
  hasAudioBlob(id: string): Promise<boolean>;
}

export interface LoaderDeps {
  apiFetch(path: string, init?: RequestInit): Promise<Response>;
  withRetry: WithRetry;
  /** The recordings folder, through the host. */
  getRecordings(): Promise<Recording[]>;
  localMap: LocalMap;
  cache: AudioCacheReader;
  toast(options: ToastOptions): unknown;
  /** Whether a user is signed in at this moment. */
  signedIn(): boolean;
  now(): number;
  /** The list view's own state that the loader writes. */
  view: {
    setLoadError(failed: boolean): void;
    setInFlightCount(count: number): void;
    /** Highlights the row of this entry. */
    highlight(entry: RecordingListEntry): void;
  };
}

export interface TranscriptLoader {
  loadTranscripts(options?: LoadOptions): Promise<void>;
  /** Whether a load holds the guard, for the view's load-more rule. */
  isLoading(): boolean;
}

interface ListReply {
  transcripts?: unknown;
  next_cursor?: unknown;
}

/** A refused or broken request, carrying the status when there was one. */
class LoadError extends Error {
  status: number | undefined;
  missingSignIn = false;
  constructor(message: string, status?: number) {
    super(message);
    this.name = 'LoadError';
    this.status = status;
  }
}

const store = () => useTranscriptStore.getState();

function statusOf(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' ? status : undefined;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function storageGet(storage: () => Storage, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

function storageRemove(storage: () => Storage, key: string): void {
  try {
    storage().removeItem(key);
  } catch {
    // The text in the editor is what counts; its saved copy can go stale.
  }
}

/** The editor holds text of this transcript that the service has not stored: nothing may replace it. */
export function hasUnsavedText(id: string): boolean {
  return storageGet(() => sessionStorage, UNSAVED_FLAG_PREFIX + id) !== null;
}

export function createTranscriptLoader(deps: LoaderDeps): TranscriptLoader {
  // The guard is the sequence number of the load that holds it, so that a load freed by the watchdog never
  // releases the guard of a newer one. Paging fields are written only by the newest load that started.
  let guard: number | null = null;
  let started = 0;

  async function requestPage(reset: boolean, silent: boolean): Promise<ListReply> {
    const query = new URLSearchParams({ limit: String(PAGE_SIZE) });
    const cursor = store().nextCursor;
    if (!reset && cursor !== null) query.set('cursor', cursor);
    const { retries, baseMs } = silent ? SILENT_RETRIES : NORMAL_RETRIES;
    const response = await deps.withRetry(
      async () => {
        const answer = await deps.apiFetch(`/api/transcripts?${query.toString()}`);
        if (answer.status >= 500 || answer.status === 429) throw new LoadError(`Server returned ${answer.status}`, answer.status);
        return answer;
      },
      retries,
      baseMs,
    );
    if (!response.ok) throw new LoadError(`Server returned ${response.status}`, response.status);
    return (await response.json()) as ListReply;
  }

  /** The entries of cached audio that the page does not hold, and every key of the cache (null when unread). */
  async function cachedEntries(pageIds: Set<string | undefined>): Promise<{ entries: RecordingListEntry[]; keys: Set<string> | null }> {
    try {
      const allKeys = await deps.cache.listAudioBlobIds();
      const keys = allKeys.filter((key) => !pageIds.has(key));
      const entries: RecordingListEntry[] = [];
      for (const key of keys) {
        const record = await deps.cache.getAudioBlobRecord(key);
        if (!record?.metadata) {
          console.warn('Cached audio without its description, not listed:', key);
          continue;
        }
        entries.push(toCachedAudioEntry(key, record.metadata));
      }
      return { entries, keys: new Set(allKeys) };
    } catch (error) {
      console.error('Cached audio skipped:', error);
      return { entries: [], keys: null };
    }
  }

  /** `cacheKeys`, when known, spares a look-up for an id the cache holds no record of. */
  function checkRetryAvailability(batch: RecordingListEntry[], cacheKeys: Set<string> | null): void {
    const candidates = batch.filter(
      (entry) => entry.id !== undefined && (entry.errorMessage || !entry.hasTranscript) && (cacheKeys === null || cacheKeys.has(entry.id)),
    );
    void Promise.all(
      candidates.map(async (entry) => ((await deps.cache.hasAudioBlob(entry.id as string)) ? (entry.id as string) : null)),
    ).then(
      (ids) => {
        const retryable = new Set(ids.filter((id): id is string => id !== null));
        store().setRecordings((current) => markRetryable(current, retryable));
      },
      () => undefined,
    );
  }

  function refreshSelectedText(page: RecordingListEntry[]): void {
    const selected = store().selectedTranscript;
    if (!selected?.id) return;
    const entry = page.find((candidate) => candidate.id === selected.id && candidate.transcriptText);
    if (!entry?.transcriptText) return;
    const updatedKey = UPDATED_TEXT_PREFIX + selected.id;
    const known = storageGet(() => sessionStorage, updatedKey) ?? selected.transcript_text;
    if (hasUnsavedText(selected.id)) return;
    if (entry.transcriptText === known) return;
    storageRemove(() => sessionStorage, updatedKey);
    store().setSelectedTranscript({ ...selected, transcript_text: entry.transcriptText });
  }

  function restoreSelection(batch: RecordingListEntry[]): void {
    const id = store().getLastSelectedTranscriptId() ?? storageGet(() => localStorage, LAST_TRANSCRIPT_KEY);
    if (!id || batch.length === 0) return;
    const entry = batch.find((candidate) => candidate.id === id);
    if (!entry || store().selectedTranscript?.id === id) return;
    deps.view.highlight(entry);
    if (entry.hasTranscript || entry.isFailed) store().setSelectedTranscript(toSelectedTranscript(entry));
  }

  async function listLocalFallback(): Promise<void> {
    try {
      const files = await deps.getRecordings();
      const entries: RecordingListEntry[] = [];
      for (const file of files) {
        const status = deps.localMap.get(file.filename);
        if (status && status.status !== 'uploaded') entries.push(toDiskEntry(file, status, 'fallback'));
      }
      if (entries.length > 0) store().setRecordings((current) => (current.length === 0 ? entries : current));
    } catch (error) {
      console.warn('📂 Offline disk scan skipped:', error);
    }
  }

  async function loadTranscripts(options: LoadOptions = {}): Promise<void> {
    const reset = options.reset ?? false;
    const silent = options.silent ?? false;
    if (guard !== null) return;
    const seq = ++started;
    const newest = () => seq === started;

    const watchdog = setTimeout(() => {
      if (guard !== seq) return;
      console.warn('⚠️ loadTranscripts stuck >15 s — force-resetting');
      guard = null;
      store().setIsLoading(false);
      store().setIsLoadingMore(false);
      // A first page that never came is a failed load for the list: it says so rather than that there is
      // nothing, and lists what this machine holds. An answer that still comes publishes as usual.
      if (reset) {
        deps.view.setLoadError(true);
        if (newest()) store().setHasMore(false);
        void listLocalFallback();
      }
    }, WATCHDOG_MS);

    guard = seq;
    if (reset) {
      if (!silent) store().setIsLoading(true);
      store().setNextCursor(null);
      store().setHasMore(true);
    } else {
      store().setIsLoadingMore(true);
    }

    let requestDone = false;
    try {
      if (!deps.signedIn()) {
        const error = new LoadError('Not authenticated');
        error.missingSignIn = true;
        throw error;
      }
      const reply = await requestPage(reset, silent);
      requestDone = true;

      if (!Array.isArray(reply.transcripts)) {
        // Nothing to list and no cursor to follow: this is the last page, or the automatic fill would ask again
        // each time the loading flags change.
        if (newest()) {
          store().setHasMore(false);
          store().setNextCursor(null);
        }
        return;
      }

      const now = deps.now();
      const rows = reply.transcripts.filter((row): row is TranscriptRow => typeof row === 'object' && row !== null);
      const queueCount = store().fileQueueCount;
      const page = rows
        .map((row) => ({ row, entry: toListEntry(row, now) }))
        .filter(({ row, entry }) => isListedRow(row, entry, queueCount, now))
        .map(({ entry }) => entry);

      if (reset) deps.view.setInFlightCount(countInFlight(rows, store().recordings));

      let batch = page;
      let diskPaths: Set<string> | null = null;
      if (reset && !silent) {
        const cached = await cachedEntries(new Set(page.map((entry) => entry.id)));
        batch = withCachedAudio(page, cached.entries);
        try {
          const files = await deps.getRecordings();
          const joined = withDiskFiles(batch, files, deps.localMap);
          batch = joined.batch;
          diskPaths = joined.diskPaths;
        } catch (error) {
          console.warn('📂 Disk scan skipped:', error);
        }
        checkRetryAvailability(batch, cached.keys);
      }

      if (reset) {
        store().setRecordings((current) =>
          mergeFirstPage(current, batch, { rows, fileQueueCount: store().fileQueueCount, diskPaths, now: deps.now() }),
        );
      } else {
        store().setRecordings((current) => appendPage(current, batch));
      }

      if (newest()) {
        const next = typeof reply.next_cursor === 'string' ? reply.next_cursor : null;
        store().setNextCursor(next);
        store().setHasMore(next !== null);
      }
      deps.view.setLoadError(false);
      store().setIsOffline(false);

      refreshSelectedText(page);
      if (reset && !options.skipAutoSelect) restoreSelection(batch);
    } catch (error) {
      console.error('Failed to load transcripts:', error);
      if (newest()) store().setHasMore(false);
      const status = statusOf(error);
      const authFailure = (error instanceof LoadError && error.missingSignIn) || status === 401;
      if (!authFailure) deps.view.setLoadError(true);
      const message = messageOf(error);
      if (
        !requestDone &&
        status === undefined &&
        (error instanceof TypeError || message.includes('Failed to fetch') || message.includes('NetworkError'))
      ) {
        store().setIsOffline(true);
      }
      if (reset) await listLocalFallback();
      if (!silent && !authFailure) {
        deps.toast({ title: 'No server connection', description: 'The app keeps trying to restore it', variant: 'destructive' });
      }
    } finally {
      clearTimeout(watchdog);
      // A load that the watchdog freed leaves the flags and the guard of a newer load alone.
      if (guard === seq || guard === null) {
        store().setIsLoading(false);
        store().setIsLoadingMore(false);
      }
      if (guard === seq) guard = null;
    }
  }

  return { loadTranscripts, isLoading: () => guard !== null };
}
