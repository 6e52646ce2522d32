// The library column of the dashboard: every transcript and local recording of the user in one scrolling list,
// grouped by date, newest first, with the header's four buttons, the rows' actions and the dialogs they open.
import { ChevronDown, ChevronRight, FolderOpen, LoaderCircle, RefreshCw, Save, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { dialog, fs } from '../../platform';
import { cn } from '../../shell/kit';
import { apiFetch, useAuthStatus, withSessionHeld } from '../../shell/session';
import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import { toast } from '../../shell/toast';
import { createRecordingActions } from './actions';
import * as audioCache from './audio-cache';
import { DeleteAllRecordingsDialog } from './dialogs';
import { DownloadTranscriptsModal } from './download-transcripts-modal';
import { toSelectedTranscript } from './entries';
import { autoExpandedKey, groupRecordingsByDate, retryKindOf, THIS_MONTH, toItemData, TODAY, type RecordingItemData } from './groups';
import { createTranscriptLoader, hasUnsavedText } from './loader';
import {
  convertKeptWav,
  getLocalRecordingStatus,
  InsufficientTimeDialog,
  LimitReachedDialog,
  nativeCommands,
  planOf,
  removeLocalRecordingStatus,
  setLocalRecordingStatus,
  uploadServices,
  useBalance,
  withRetry,
} from './neighbours';
import { RecordingListItem } from './recording-list-item';
import { RecordingRowSkeleton } from './recording-row-skeleton';
import { createRetry, type InsufficientTime } from './retry';
import { useListRefresh } from './use-list-refresh';

const NO_TIME: InsufficientTime & { isOpen: boolean } = { isOpen: false, fileDuration: 0, remainingTime: 0, fileName: '' };
const store = () => useTranscriptStore.getState();

function withId(set: Set<string>, id: string, present: boolean): Set<string> {
  if (set.has(id) === present) return set;
  const next = new Set(set);
  if (present) next.add(id);
  else next.delete(id);
  return next;
}

function HeaderButton({ title, onClick, disabled, children }: { title: string; onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className="inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-50"
    >
      {children}
    </button>
  );
}

// The dashboard draws itself again whenever the player's state changes (loading, every tick of the time while
// playing); the list takes no props, so it is drawn again only for its own state, not for each of those.
export const RecordingsList = memo(function RecordingsList() {
  const auth = useAuthStatus();
  const { balance, refreshBalance } = useBalance();
  const recordings = useTranscriptStore((state) => state.recordings);
  const isLoading = useTranscriptStore((state) => state.isLoading);
  const isLoadingMore = useTranscriptStore((state) => state.isLoadingMore);
  const fileQueueCount = useTranscriptStore((state) => state.fileQueueCount);
  // A page is left behind the cursor: an empty list is not empty yet, its automatic fill goes on loading.
  const morePages = useTranscriptStore((state) => state.hasMore && state.nextCursor !== null);
  const selectedTranscript = useTranscriptStore((state) => state.selectedTranscript);

  const [selectedId, setSelectedId] = useState<string | undefined>(undefined);
  const [expandedGroups, setExpandedGroups] = useState(() => new Set([TODAY, THIS_MONTH]));
  const [loadError, setLoadError] = useState(false);
  const [inFlightCount, setInFlightCount] = useState(0);
  const [deleteAllOpen, setDeleteAllOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const [deletingAll, setDeletingAll] = useState(false);
  const [refreshBusy, setRefreshBusy] = useState(false);
  const [retryingIds, setRetryingIds] = useState<Set<string>>(() => new Set());
  const [localPendingIds, setLocalPendingIds] = useState<Set<string>>(() => new Set());
  const [downloadingIds, setDownloadingIds] = useState<Set<string>>(() => new Set());
  const [limitOpen, setLimitOpen] = useState(false);
  const [insufficient, setInsufficient] = useState(NO_TIME);
  const scrollRef = useRef<HTMLDivElement>(null);
  // One row's data per entry object, so that a row whose entry did not change is not drawn again.
  const itemData = useRef(new WeakMap<RecordingListEntry, RecordingItemData>());

  // What the handlers read at the moment they run, not when they were made.
  const now = useRef({ auth, balance, refreshBalance, selectedId });
  now.current = { auth, balance, refreshBalance, selectedId };
  const signedIn = () => now.current.auth.status === 'authenticated' && now.current.auth.data !== null;

  const handlers = useMemo(() => {
    const localMap = { get: getLocalRecordingStatus, set: setLocalRecordingStatus, remove: removeLocalRecordingStatus };
    const loader = createTranscriptLoader({
      apiFetch,
      withRetry,
      getRecordings: async () => (await nativeCommands()).getRecordings(),
      localMap,
      cache: audioCache,
      toast,
      signedIn,
      now: () => Date.now(),
      view: { setLoadError, setInFlightCount, highlight: (entry) => setSelectedId(entry.id) },
    });
    const actions = createRecordingActions({
      apiFetch,
      fetch: (url) => fetch(url),
      native: nativeCommands,
      localMap,
      cache: audioCache,
      saveDialog: (options) => dialog.save(options),
      writeFile: (path, bytes) => fs.writeFile(path, bytes),
      toast,
      signedIn,
      reload: () => loader.loadTranscripts({ reset: true, silent: true }),
      view: {
        selectedEntryId: () => now.current.selectedId,
        clearSelection: () => setSelectedId(undefined),
        setDownloading: (id, downloading) => setDownloadingIds((set) => withId(set, id, downloading)),
        setDeletingAll,
        setDeleteAllOpen,
      },
    });
    const retry = createRetry({
      apiFetch,
      fetch: (url, init) => fetch(url, init),
      readFile: (path) => fs.readFile(path),
      convertKeptWav,
      cache: audioCache,
      setLocalRecordingStatus,
      services: uploadServices,
      balance: () => now.current.balance,
      refreshBalance: () => now.current.refreshBalance(),
      signedIn,
      reload: () => loader.loadTranscripts({ reset: true, silent: true, skipAutoSelect: true }),
      toast,
      randomUUID: () => crypto.randomUUID(),
      view: {
        addRetrying: (id, localPending) => {
          setRetryingIds((set) => withId(set, id, true));
          if (localPending) setLocalPendingIds((set) => withId(set, id, true));
        },
        renameRetrying: (oldId, newId) => {
          setRetryingIds((set) => withId(withId(set, oldId, false), newId, true));
          setLocalPendingIds((set) => (set.has(oldId) ? withId(withId(set, oldId, false), newId, true) : set));
        },
        clearRetryFlags: (...ids) => {
          for (const id of ids) {
            setRetryingIds((set) => withId(set, id, false));
            setLocalPendingIds((set) => withId(set, id, false));
          }
        },
        openLimitDialog: () => setLimitOpen(true),
        openInsufficientTime: (details) => setInsufficient({ isOpen: true, ...details }),
      },
    });
    return {
      loader,
      ...actions,
      ...retry,
      // A retry's upload and job hold the session they started with: another account's sign-in waits for them.
      handleRetry: (id: string) => withSessionHeld(() => retry.handleRetry(id)),
      handleRetryTranscription: (id: string) => withSessionHeld(() => retry.handleRetryTranscription(id)),
    };
    // Made once per mount: the handlers read the changing values through `now`.
  }, []);

  useListRefresh({
    loader: handlers.loader,
    authStatus: auth.status,
    scrollRef,
    loadError,
    onSettled: () => void audioCache.purgeOldAudioBlobs().catch((error: unknown) => console.error('Audio cache purge failed:', error)),
  });

  // A month group opens by itself when nothing is dated in the current month.
  useEffect(() => {
    const key = autoExpandedKey(recordings, isLoading);
    if (key) setExpandedGroups((groups) => (groups.has(key) ? groups : new Set(groups).add(key)));
    // Runs again when the number of entries changes, so a month group the user closed opens again then.
  }, [isLoading, recordings.length]);

  // The highlight follows a selection made elsewhere, and returns to it from a row that was only highlighted.
  useEffect(() => {
    if (!selectedTranscript?.id) return;
    const parent = selectedTranscript.is_translation ? selectedTranscript.parent_id : undefined;
    if (selectedId === selectedTranscript.id || (parent !== undefined && selectedId === parent)) return;
    const entry =
      recordings.find((candidate) => candidate.id === selectedTranscript.id) ??
      (parent !== undefined ? recordings.find((candidate) => candidate.id === parent) : undefined);
    if (entry) setSelectedId(entry.id);
  }, [selectedTranscript, recordings]);

  const onSelect = useCallback((id: string) => {
    const entry = store().recordings.find((candidate) => candidate.id === id);
    if (!entry) return;
    setSelectedId(id);
    if (!entry.transcriptText && !entry.isFailed) return;
    store().setSelectedTranscript(toSelectedTranscript(entry));
    if (!entry.transcriptText || entry.isFailed) return;
    void (async () => {
      try {
        const response = await apiFetch(`/api/transcripts/${encodeURIComponent(id)}`);
        if (!response.ok) return;
        const text = ((await response.json()) as { transcript?: { transcript_text?: unknown } }).transcript?.transcript_text;
        const selected = store().selectedTranscript;
        if (typeof text !== 'string' || text === entry.transcriptText || selected?.id !== id || hasUnsavedText(id)) return;
        try {
          sessionStorage.removeItem(`transcript_updated_${id}`);
        } catch {
          // The editor's saved copy is only a cache.
        }
        store().setSelectedTranscript({ ...selected, transcript_text: text });
      } catch {
        // The row keeps the text that the list had.
      }
    })();
  }, []);

  async function refresh(): Promise<void> {
    setRefreshBusy(true);
    try {
      await handlers.loader.loadTranscripts({ reset: true, silent: true, skipAutoSelect: true });
      await now.current.refreshBalance();
    } catch (error) {
      console.error('[refresh] the balance could not be refreshed:', error);
    } finally {
      setRefreshBusy(false);
    }
  }

  const groups = useMemo(() => groupRecordingsByDate(recordings), [recordings]);
  const placeholders = Math.max(fileQueueCount, inFlightCount);
  const userPlan = planOf(balance);

  function toggleGroup(key: string): void {
    setExpandedGroups((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  }

  function row(entry: RecordingListEntry) {
    const id = entry.id ?? '';
    const kind = retryKindOf(entry);
    let data = itemData.current.get(entry);
    if (!data) {
      data = toItemData(entry);
      itemData.current.set(entry, data);
    }
    return (
      <RecordingListItem
        key={id}
        recording={data}
        isSelected={selectedId !== undefined && id === selectedId}
        onSelect={onSelect}
        onDelete={entry.isFailed || entry.isVirtual ? handlers.handleDeleteFailed : handlers.handleDelete}
        onRename={handlers.handleRename}
        onDownload={entry.audio_url ? handlers.handleDownload : undefined}
        onOpenFolder={entry.localFilePath ? handlers.handleOpenFolder : undefined}
        onRetry={kind === 'retry' ? handlers.handleRetry : kind === 'transcription' ? handlers.handleRetryTranscription : undefined}
        isRetrying={retryingIds.has(id)}
        isLocalPending={localPendingIds.has(id)}
        isDownloading={downloadingIds.has(id)}
      />
    );
  }

  function body(): ReactNode {
    if (isLoading || (recordings.length === 0 && fileQueueCount === 0 && !loadError && (morePages || isLoadingMore))) {
      return [0, 1, 2].map((i) => <RecordingRowSkeleton key={i} />);
    }
    if (recordings.length === 0 && fileQueueCount === 0) {
      return (
        <p className="px-4 py-8 text-center text-sm text-muted-foreground">
          {loadError
            ? 'No server connection. Your recordings will appear when the connection is restored.'
            : 'No recordings yet. Create your first transcript to get started.'}
        </p>
      );
    }
    // Work in flight shows in Today, which comes first even when it holds no entry yet.
    const shown: ReturnType<typeof groupRecordingsByDate> =
      placeholders > 0 && !groups.has(TODAY) ? new Map([[TODAY, { label: 'Today', recordings: [] }], ...groups]) : groups;
    return renderGroups(shown);
  }

  function renderGroups(shown: ReturnType<typeof groupRecordingsByDate>): ReactNode {
    return (
      <>
        {[...shown].map(([key, group]) => {
          const open = expandedGroups.has(key);
          return (
            <section key={key} data-group={key}>
              <button
                type="button"
                aria-expanded={open}
                onClick={() => toggleGroup(key)}
                className="flex w-full items-center gap-1 px-1 py-2 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground [@media(max-height:699px)]:py-1"
              >
                {open ? <ChevronDown className="h-4 w-4" aria-hidden="true" /> : <ChevronRight className="h-4 w-4" aria-hidden="true" />}
                <span>{group.label}</span>
                <span className="opacity-60">({group.recordings.length})</span>
              </button>
              {open ? (
                <div role="list">
                  {key === TODAY ? Array.from({ length: Math.min(placeholders, 3) }, (_, i) => <RecordingRowSkeleton key={`p${i}`} />) : null}
                  {group.recordings.map(row)}
                </div>
              ) : null}
            </section>
          );
        })}
        {isLoadingMore ? [0, 1].map((i) => <RecordingRowSkeleton key={`more${i}`} />) : null}
      </>
    );
  }

  return (
    // Not a size container of its own: the rows' badges follow the width of the card that holds the list.
    <div data-view="recordings-list" className="flex h-full min-h-0 flex-col">
      <div className="flex items-center justify-between gap-2 px-1 pb-2 [@media(max-height:700px)]:hidden">
        <h2 className="text-sm font-semibold">
          Transcripts <span className="font-normal text-muted-foreground">(audio kept 7 days)</span>
        </h2>
        <div className="flex items-center gap-1">
          <HeaderButton title="Refresh recordings" onClick={() => void refresh()} disabled={refreshBusy}>
            <RefreshCw className={cn('h-4 w-4', refreshBusy && 'animate-spin')} />
          </HeaderButton>
          <HeaderButton title="Open recordings folder" onClick={() => void handlers.handleOpenFolder('')}>
            <FolderOpen className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton title="Download all transcripts" onClick={() => setExportOpen(true)}>
            <Save className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton title="Delete all recordings" onClick={handlers.handleDeleteAllClick} disabled={deletingAll}>
            {deletingAll ? <LoaderCircle className="h-4 w-4 animate-spin" /> : <Trash2 className="h-4 w-4" />}
          </HeaderButton>
        </div>
      </div>
      {/* Its size comes from the card, never from its rows: a change elsewhere in the page (a transcript opened
          in the editor) then lays out none of the thousands of rows, nor a row's highlight the page. */}
      <div
        ref={scrollRef}
        data-testid="recordings-scroll"
        className="min-h-0 flex-1 overflow-y-auto [contain:size_layout] [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      >
        {body()}
      </div>
      <DeleteAllRecordingsDialog
        isOpen={deleteAllOpen}
        onClose={() => setDeleteAllOpen(false)}
        onConfirm={() => void handlers.handleDeleteAll()}
        recordingsCount={recordings.length}
      />
      <DownloadTranscriptsModal isOpen={exportOpen} onClose={() => setExportOpen(false)} source="list_header" />
      <LimitReachedDialog isOpen={limitOpen} onClose={() => setLimitOpen(false)} limitType="transcription" userPlan={userPlan} />
      <InsufficientTimeDialog
        isOpen={insufficient.isOpen}
        onClose={() => setInsufficient(NO_TIME)}
        fileDuration={insufficient.fileDuration}
        remainingTime={insufficient.remainingTime}
        fileName={insufficient.fileName}
        userPlan={userPlan}
      />
    </div>
  );
});
