// What the list does when the user acts on one row or on all of them: rename, delete, delete all, save the audio,
// show the file in the file manager. Each action keeps the service, the recordings folder (with the local
// recordings map) and the local audio cache consistent, in that order, and reports a failure as one toast.
import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import type { ToastOptions } from '../../shell/toast';
import type { AudioBlobMetadata, LocalRecordingStatus } from './entries';
import { defaultAudioFileName } from './save-name';

/** The recordings-folder commands of the host that the actions use. */
export interface RecordingFolderCommands {
  deleteRecording(filePath: string): Promise<unknown>;
  renameRecording(oldPath: string, newName: string): Promise<string>;
  showRecordingInFolder(filePath: string): Promise<unknown>;
  openRecordingsFolder(): Promise<unknown>;
}

export interface LocalRecordingsMap {
  get(fileName: string): LocalRecordingStatus | null;
  set(fileName: string, status: LocalRecordingStatus): void;
  remove(fileName: string): void;
}

export interface AudioCacheWriter {
  deleteAudioBlob(id: string): Promise<void>;
  listAudioBlobIds(): Promise<string[]>;
  updateAudioBlobMetadata(id: string, fields: Partial<AudioBlobMetadata>): Promise<void>;
}

export interface ActionDeps {
  apiFetch(path: string, init?: RequestInit): Promise<Response>;
  /** A plain request, without the API token: storage addresses. */
  fetch(url: string): Promise<Response>;
  native(): Promise<RecordingFolderCommands>;
  localMap: LocalRecordingsMap;
  cache: AudioCacheWriter;
  saveDialog(options: { defaultPath: string; filters: Array<{ name: string; extensions: string[] }> }): Promise<string | null>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  toast(options: ToastOptions): unknown;
  signedIn(): boolean;
  /** The silent first-page reload after a change on the service. */
  reload(): Promise<void>;
  view: {
    selectedEntryId(): string | undefined;
    clearSelection(): void;
    setDownloading(id: string, downloading: boolean): void;
    setDeletingAll(deleting: boolean): void;
    setDeleteAllOpen(open: boolean): void;
  };
}

export interface RecordingActions {
  handleRename(id: string, newName: string): Promise<void>;
  handleDelete(id: string): Promise<void>;
  handleDeleteFailed(id: string): Promise<void>;
  handleDeleteAllClick(): void;
  handleDeleteAll(): Promise<void>;
  handleDownload(id: string): Promise<void>;
  handleOpenFolder(id: string): Promise<void>;
}

const store = () => useTranscriptStore.getState();
const find = (id: string) => store().recordings.find((entry) => entry.id === id);

/** The part of a path after its last "/" or "\". */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** A name's extension is its last "." and what follows, when that is at least one character and no ".". */
function splitName(name: string): { stem: string; extension: string } {
  const match = /^(.*)(\.[^.]+)$/s.exec(name);
  return match ? { stem: match[1] as string, extension: match[2] as string } : { stem: name, extension: '' };
}

async function errorText(response: Response, fallback: string): Promise<string> {
  try {
    const body = (await response.json()) as { error?: unknown };
    return typeof body.error === 'string' && body.error !== '' ? body.error : fallback;
  } catch {
    return fallback;
  }
}

const transcriptQuery = (fields: Record<string, string>) => `/api/transcripts?${new URLSearchParams(fields).toString()}`;

export function createRecordingActions(deps: ActionDeps): RecordingActions {
  const downloading = new Set<string>();

  function removeEntry(id: string): void {
    if (deps.view.selectedEntryId() === id) {
      deps.view.clearSelection();
      store().setSelectedTranscript(null);
    }
    store().setRecordings((current) => current.filter((entry) => entry.id !== id));
  }

  async function handleDelete(id: string): Promise<void> {
    if (!deps.signedIn()) return;
    const entry = find(id);
    try {
      const response = await deps.apiFetch(transcriptQuery({ id, type: 'both' }), { method: 'DELETE' });
      if (response.ok) {
        const path = entry?.localFilePath;
        // A local file attached to this row by its name alone, whose own status says it was never sent, is
        // another recording: it stays.
        if (path && deps.localMap.get(fileNameOf(path))?.status !== 'saved_locally') {
          try {
            await (await deps.native()).deleteRecording(path);
          } catch (error) {
            console.warn('Could not delete local file from disk:', error);
          }
        }
        removeEntry(id);
      } else if (response.status === 404) {
        removeEntry(id);
      } else {
        throw new Error(await errorText(response, 'Delete failed'));
      }
    } catch (error) {
      console.error('[handleDelete]', error);
      deps.toast({ title: 'Could not delete recording', description: 'Something went wrong. Please try again.', variant: 'destructive' });
      return;
    }
    await deps.reload();
  }

  async function handleDeleteFailed(id: string): Promise<void> {
    const entry = find(id);
    try {
      if (entry?.isVirtual) {
        if (entry.localFilePath) {
          try {
            await (await deps.native()).deleteRecording(entry.localFilePath);
          } catch (error) {
            console.warn('Could not delete file from disk:', error);
          }
        }
        try {
          // The map knows a local file by its file name; an upload converted to MP3 is listed under the name
          // of the file the user brought.
          deps.localMap.remove(entry.localFilePath ? fileNameOf(entry.localFilePath) : entry.name || id);
        } catch (error) {
          console.warn('Could not clean the local recordings map:', error);
        }
        await deps.cache.deleteAudioBlob(id).catch(() => undefined);
      } else {
        const response = await deps.apiFetch(transcriptQuery({ id, type: 'both' }), { method: 'DELETE' });
        if (!response.ok && response.status !== 404) throw new Error(`Delete refused: ${response.status}`);
        await deps.cache.deleteAudioBlob(id).catch(() => console.warn('Audio blob not found in IndexedDB (already deleted or never existed)'));
      }
      removeEntry(id);
    } catch (error) {
      console.error('[handleDeleteFailed]', error);
      deps.toast({ title: 'Delete failed', description: 'Please try again later.', variant: 'destructive' });
      return;
    }
    await deps.reload();
  }

  function handleDeleteAllClick(): void {
    if (store().recordings.length === 0) {
      deps.toast({ title: 'No recordings', description: 'There are no recordings to delete' });
      return;
    }
    deps.view.setDeleteAllOpen(true);
  }

  async function handleDeleteAll(): Promise<void> {
    deps.view.setDeletingAll(true);
    try {
      if (!deps.signedIn()) return;
      const response = await deps.apiFetch(transcriptQuery({ type: 'all' }), { method: 'DELETE' });
      if (!response.ok) throw new Error(await errorText(response, 'Delete all failed'));
      deps.view.clearSelection();
      store().setSelectedTranscript(null);
      store().setRecordings([]);
      try {
        const ids = await deps.cache.listAudioBlobIds();
        await Promise.all(ids.map((blobId) => deps.cache.deleteAudioBlob(blobId).catch(() => undefined)));
      } catch (error) {
        console.error('Failed to clear IndexedDB blobs:', error);
      }
      deps.view.setDeleteAllOpen(false);
    } catch (error) {
      console.error('[handleDeleteAll]', error);
      deps.toast({ title: 'Delete all failed', description: 'Please try again later.', variant: 'destructive' });
    } finally {
      deps.view.setDeletingAll(false);
    }
  }

  async function renameLocalFile(entry: RecordingListEntry, path: string, newName: string): Promise<string> {
    const { stem, extension } = splitName(newName);
    try {
      const newPath = await (await deps.native()).renameRecording(path, stem);
      const newFile = fileNameOf(newPath);
      const finalName = splitName(newFile).stem + extension;
      const oldFile = fileNameOf(path);
      if (newFile !== '' && newFile !== oldFile) {
        try {
          const status = deps.localMap.get(oldFile) ?? { status: entry.isFailed ? 'upload_failed' : 'saved_locally' };
          deps.localMap.set(newFile, { ...status, originalFilename: finalName });
          deps.localMap.remove(oldFile);
        } catch (error) {
          console.warn('Could not move the local recordings map entry:', error);
        }
      }
      store().updateTranscriptInList(entry.id as string, { name: finalName, displayName: finalName, localFilePath: newPath });
      return finalName;
    } catch (error) {
      console.warn('Local file rename skipped:', error);
      return newName;
    }
  }

  async function handleRename(id: string, newName: string): Promise<void> {
    const entry = find(id);
    if (!entry) return;
    const kept = { name: entry.name, displayName: entry.displayName, nameIndex: entry.nameIndex };
    const putBack = () => {
      if (kept.name !== undefined) store().updateTranscriptInList(id, kept);
    };
    store().updateTranscriptInList(id, { name: newName, displayName: newName, nameIndex: undefined });
    if (!deps.signedIn()) {
      putBack();
      return;
    }

    const finalName = entry.localFilePath ? await renameLocalFile(entry, entry.localFilePath, newName) : newName;

    if (entry.isVirtual) {
      try {
        await deps.cache.updateAudioBlobMetadata(id, { filename: finalName });
      } catch (error) {
        console.warn('⚠️ Failed to update IndexedDB metadata:', error);
      }
      return;
    }

    try {
      const response = await deps.apiFetch(`/api/transcripts?${new URLSearchParams({ id }).toString()}`, {
        method: 'PATCH',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ filename: finalName }),
      });
      let body: { error?: unknown };
      try {
        body = (await response.json()) as { error?: unknown };
      } catch {
        throw new Error('Rename failed');
      }
      if (!response.ok) throw new Error(typeof body?.error === 'string' ? body.error : 'Rename failed');
      const selected = store().selectedTranscript;
      if (selected?.id === id) store().setSelectedTranscript({ ...selected, filename: finalName });
      await deps.reload();
    } catch (error) {
      console.error('[handleRename]', error);
      putBack();
      const selected = store().selectedTranscript;
      if (selected?.id === id && kept.name !== undefined) store().setSelectedTranscript({ ...selected, filename: kept.name });
      deps.toast({ title: 'Rename failed', description: 'Could not save the new name. Please try again.', variant: 'destructive' });
    }
  }

  async function handleDownload(id: string): Promise<void> {
    const entry = find(id);
    if (!entry || downloading.has(id)) return;
    downloading.add(id);
    deps.view.setDownloading(id, true);
    try {
      const path = await deps.saveDialog({
        defaultPath: defaultAudioFileName(entry.name, id),
        filters: [{ name: 'Audio', extensions: ['mp3'] }],
      });
      if (!path) return;
      if (!entry.audio_url) throw new Error('Audio file not available');
      const response = await deps.fetch(entry.audio_url);
      if (!response.ok) throw new Error('Failed to fetch audio file from storage');
      await deps.writeFile(path, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      console.error('[handleDownload]', error);
      deps.toast({ title: 'Could not save file', description: 'Something went wrong. The file may have been deleted.', variant: 'destructive' });
    } finally {
      downloading.delete(id);
      deps.view.setDownloading(id, false);
    }
  }

  async function handleOpenFolder(id: string): Promise<void> {
    const path = id ? find(id)?.localFilePath : undefined;
    try {
      const native = await deps.native();
      if (path) await native.showRecordingInFolder(path);
      else await native.openRecordingsFolder();
    } catch (error) {
      console.error('[handleOpenFolder]', error);
      deps.toast({ title: 'Could not open folder', description: 'Failed to open the recordings folder.', variant: 'destructive' });
    }
  }

  return { handleRename, handleDelete, handleDeleteFailed, handleDeleteAllClick, handleDeleteAll, handleDownload, handleOpenFolder };
}
