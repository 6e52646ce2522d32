import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';

import { useTranscriptStore, type RecordingListEntry } from '../../shell/store';
import { createRecordingActions, type ActionDeps, type RecordingFolderCommands } from './actions';
import type { LocalRecordingStatus } from './entries';

const store = () => useTranscriptStore.getState();
const initial = useTranscriptStore.getState();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

interface World {
  deps: ActionDeps;
  requests: Array<{ path: string; method: string; body: unknown }>;
  native: { [K in keyof RecordingFolderCommands]: Mock<RecordingFolderCommands[K]> };
  map: Record<string, LocalRecordingStatus>;
  cached: Map<string, { filename?: string } | null>;
  toasts: Array<Record<string, unknown>>;
  reloads: number;
  selected: string | undefined;
  flags: Record<string, unknown>;
  written: Array<[string, number[]]>;
  signedIn: boolean;
}

function world(answer: (path: string, method: string) => Response = () => json({})): World {
  const w = {
    requests: [],
    map: {},
    cached: new Map(),
    toasts: [],
    reloads: 0,
    selected: undefined,
    flags: {},
    written: [],
    signedIn: true,
  } as unknown as World;
  w.native = {
    deleteRecording: vi.fn(async (_path: string) => undefined),
    renameRecording: vi.fn(async (oldPath: string, stem: string) => `${oldPath.slice(0, oldPath.lastIndexOf('/') + 1)}${stem.replace(/[:]/g, '')}.mp3`),
    showRecordingInFolder: vi.fn(async (_path: string) => undefined),
    openRecordingsFolder: vi.fn(async () => undefined),
  };
  w.deps = {
    apiFetch: async (path, init = {}) => {
      const method = init.method ?? 'GET';
      w.requests.push({ path, method, body: init.body ? JSON.parse(String(init.body)) : null });
      return answer(path, method);
    },
    fetch: async (url) => (url.includes('missing') ? new Response('', { status: 404 }) : new Response(new Uint8Array([9, 8, 7]))),
    native: async () => w.native,
    localMap: {
      get: (name) => w.map[name] ?? null,
      set: (name, status) => (w.map[name] = status),
      remove: (name) => delete w.map[name],
    },
    cache: {
      deleteAudioBlob: async (id) => {
        if (!w.cached.has(id)) throw new Error('not there');
        w.cached.delete(id);
      },
      listAudioBlobIds: async () => [...w.cached.keys()],
      updateAudioBlobMetadata: async (id, fields) => {
        if (!w.cached.has(id)) throw new Error(`Audio blob not found: ${id}`);
        w.cached.set(id, { ...w.cached.get(id), ...fields });
      },
    },
    saveDialog: vi.fn(async () => '/home/me/out.mp3'),
    writeFile: async (path, bytes) => void w.written.push([path, [...bytes]]),
    toast: (options) => w.toasts.push(options as Record<string, unknown>),
    signedIn: () => w.signedIn,
    reload: async () => void (w.reloads += 1),
    view: {
      selectedEntryId: () => w.selected,
      clearSelection: () => (w.selected = undefined),
      setDownloading: (id, on) => (w.flags[`downloading:${id}`] = on),
      setDeletingAll: (on) => (w.flags['deletingAll'] = on),
      setDeleteAllOpen: (open) => (w.flags['deleteAllOpen'] = open),
    },
  };
  return w;
}

const list = (...entries: RecordingListEntry[]) => store().setRecordings(entries);
const ids = () => store().recordings.map((entry) => entry.id);
const titles = (w: World) => w.toasts.map((t) => t['title']);

beforeEach(() => {
  useTranscriptStore.setState(initial, true);
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

describe('deleting a transcript of the service', () => {
  it.each<[string, number, Record<string, LocalRecordingStatus>, Record<string, unknown>]>([
    ['a success removes the row and its local file', 200, {}, { removed: true, fileDeleted: true, toasts: [], reloads: 1 }],
    ['a 404 removes the row and keeps the file', 404, {}, { removed: true, fileDeleted: false, toasts: [], reloads: 1 }],
    ['a refusal keeps the row', 500, {}, { removed: false, fileDeleted: false, toasts: ['Could not delete recording'], reloads: 0 }],
    [
      'a file attached by name that was never sent stays on disk',
      200,
      { 'Call.mp3': { status: 'saved_locally' } },
      { removed: true, fileDeleted: false, toasts: [], reloads: 1 },
    ],
  ])('%s', async (_, status, map, expected) => {
    const w = world(() => json({ error: 'nope' }, status));
    w.map = map;
    w.selected = 'a b';
    list({ id: 'a b', name: 'Call.mp3', localFilePath: '/rec/Call.mp3' }, { id: 'other' });
    store().setSelectedTranscript({ id: 'a b' });
    await createRecordingActions(w.deps).handleDelete('a b');
    expect(w.requests).toEqual([{ path: '/api/transcripts?id=a+b&type=both', method: 'DELETE', body: null }]);
    expect({
      removed: !ids().includes('a b'),
      fileDeleted: w.native.deleteRecording.mock.calls.length > 0,
      toasts: titles(w),
      reloads: w.reloads,
    }).toEqual(expected);
    if (expected['removed']) expect([w.selected, store().selectedTranscript]).toEqual([undefined, null]);
  });

  it('does nothing while signed out', async () => {
    const w = world();
    w.signedIn = false;
    list({ id: 'a' });
    await createRecordingActions(w.deps).handleDelete('a');
    expect([w.requests, ids()]).toEqual([[], ['a']]);
  });
});

describe('deleting a failed or unsent row', () => {
  it('removes an unsent row from disk, the local map and the cache, without the service', async () => {
    const w = world();
    // An upload converted to MP3: listed under the name of the file brought, kept in the map under its own.
    w.map = {
      'My talk.mp3': { status: 'upload_failed', originalFilename: 'My talk.mov' },
      'Other.mp3': { status: 'saved_locally' },
    };
    w.cached.set('k', { filename: 'x' });
    list(
      { id: 'My talk.mp3', name: 'My talk.mov', isVirtual: true, isFailed: true, localFilePath: '/rec/My talk.mp3' },
      { id: 'k', isVirtual: true, isFailed: true },
    );
    const actions = createRecordingActions(w.deps);
    await actions.handleDeleteFailed('My talk.mp3');
    await actions.handleDeleteFailed('k');
    expect(w.requests).toEqual([]);
    expect(w.native.deleteRecording).toHaveBeenCalledWith('/rec/My talk.mp3');
    expect([w.map, [...w.cached.keys()], ids(), w.reloads]).toEqual([{ 'Other.mp3': { status: 'saved_locally' } }, [], [], 2]);
  });

  it.each<[number, boolean]>([
    [200, true],
    [404, true],
    [503, false],
  ])('a failed service row answered %d is removed: %s, its local MP3 never deleted', async (status, removed) => {
    const w = world(() => json({}, status));
    w.cached.set('s', {});
    list({ id: 's', isFailed: true, localFilePath: '/rec/s.mp3' });
    await createRecordingActions(w.deps).handleDeleteFailed('s');
    expect(w.requests.map((r) => `${r.method} ${r.path}`)).toEqual(['DELETE /api/transcripts?id=s&type=both']);
    expect(w.native.deleteRecording).not.toHaveBeenCalled();
    expect(ids().length === 0).toBe(removed);
    expect(w.cached.has('s')).toBe(!removed);
    expect(titles(w)).toEqual(removed ? [] : ['Delete failed']);
  });
});

describe('deleting all', () => {
  it('with an empty list says so and opens nothing', () => {
    const w = world();
    createRecordingActions(w.deps).handleDeleteAllClick();
    expect(w.toasts).toEqual([{ title: 'No recordings', description: 'There are no recordings to delete' }]);
    expect(w.flags['deleteAllOpen']).toBeUndefined();
  });

  it('empties the list and the cache but not the recordings folder', async () => {
    const w = world();
    w.cached.set('a', {}).set('b', {});
    w.selected = 'a';
    list({ id: 'a' }, { id: 'local.mp3', isVirtual: true, localFilePath: '/rec/local.mp3' });
    const actions = createRecordingActions(w.deps);
    actions.handleDeleteAllClick();
    expect(w.flags['deleteAllOpen']).toBe(true);
    await actions.handleDeleteAll();
    expect(w.requests.map((r) => `${r.method} ${r.path}`)).toEqual(['DELETE /api/transcripts?type=all']);
    expect([ids(), [...w.cached.keys()], w.selected, w.native.deleteRecording.mock.calls.length, w.reloads]).toEqual([[], [], undefined, 0, 0]);
    expect(w.flags).toMatchObject({ deletingAll: false, deleteAllOpen: false });
  });

  it('keeps the list when the service refuses', async () => {
    const w = world(() => json({ error: 'busy' }, 500));
    list({ id: 'a' });
    await createRecordingActions(w.deps).handleDeleteAll();
    expect([ids(), titles(w), w.flags['deletingAll']]).toEqual([['a'], ['Delete all failed'], false]);
  });
});

describe('rename', () => {
  it.each<[string, RecordingListEntry, string, { file?: string; service?: string; name: string; map?: Record<string, LocalRecordingStatus> }]>([
    [
      'a service row and its local file',
      { id: 'a', name: 'Call.mp3', localFilePath: '/rec/Call.mp3' },
      'Team call.mp3',
      { file: 'Team call', service: 'Team call.mp3', name: 'Team call.mp3', map: { 'Team call.mp3': { status: 'saved_locally', originalFilename: 'Team call.mp3' } } },
    ],
    [
      'a row whose name keeps its own extension',
      { id: 'a', name: 'Interview.wav', localFilePath: '/rec/Interview.mp3' },
      'Talk.wav',
      { file: 'Talk', service: 'Talk.wav', name: 'Talk.wav' },
    ],
    ['a name the folder cleans', { id: 'a', name: 'x.mp3', localFilePath: '/rec/x.mp3' }, 'a:b.mp3', { file: 'a:b', service: 'ab.mp3', name: 'ab.mp3' }],
    ['a service row without a file', { id: 'a', name: 'x.mp3', nameIndex: 2 }, 'y.mp3', { service: 'y.mp3', name: 'y.mp3' }],
  ])('%s', async (_, entry, newName, expected) => {
    const w = world(() => json({ transcript: {} }));
    list(entry);
    store().setSelectedTranscript({ id: 'a', filename: entry.name as string });
    await createRecordingActions(w.deps).handleRename('a', newName);
    if (expected.file) expect(w.native.renameRecording).toHaveBeenCalledWith(entry.localFilePath, expected.file);
    expect(w.requests).toEqual([{ path: '/api/transcripts?id=a', method: 'PATCH', body: { filename: expected.service } }]);
    expect(store().recordings[0]).toMatchObject({ name: expected.name, displayName: expected.name });
    expect(store().recordings[0]?.nameIndex).toBeUndefined();
    expect(store().selectedTranscript?.filename).toBe(expected.service);
    if (expected.map) expect(w.map).toEqual(expected.map);
    expect(w.reloads).toBe(1);
  });

  it('moves the local map entry and keeps the typed name when the file cannot be renamed', async () => {
    const w = world();
    w.native.renameRecording.mockRejectedValueOnce("File 'Taken.mp3' already exists");
    w.map = { 'old.mp3': { status: 'upload_failed' } };
    list({ id: 'a', name: 'old.mp3', localFilePath: '/rec/old.mp3' });
    await createRecordingActions(w.deps).handleRename('a', 'Taken.mp3');
    expect(store().recordings[0]).toMatchObject({ name: 'Taken.mp3', localFilePath: '/rec/old.mp3' });
    expect(w.requests[0]?.body).toEqual({ filename: 'Taken.mp3' });
    expect(w.map).toEqual({ 'old.mp3': { status: 'upload_failed' } });
  });

  it('renames unsent rows locally only: the cached metadata, or the file when nothing is cached', async () => {
    const w = world();
    w.cached.set('k', { filename: 'Old.webm' });
    list({ id: 'k', name: 'Old.webm', isVirtual: true, isFailed: true }, { id: 'f.mp3', name: 'f.mp3', isVirtual: true, localFilePath: '/rec/f.mp3', created_at: '2000-01-01T00:00:00Z' });
    const actions = createRecordingActions(w.deps);
    await actions.handleRename('k', 'New.webm');
    await actions.handleRename('f.mp3', 'Mine.mp3');
    expect(w.requests).toEqual([]);
    expect(w.cached.get('k')).toEqual({ filename: 'New.webm' });
    expect(w.map).toEqual({ 'Mine.mp3': { status: 'saved_locally', originalFilename: 'Mine.mp3' } });
    expect(store().recordings.map((e) => [e.name, e.localFilePath])).toEqual([
      ['New.webm', undefined],
      ['Mine.mp3', '/rec/Mine.mp3'],
    ]);
    expect(console.warn).toHaveBeenCalledWith('⚠️ Failed to update IndexedDB metadata:', expect.any(Error));
  });

  it.each<[string, () => Response, boolean]>([
    ['signed out', () => json({}), false],
    ['refused by the service', () => json({ error: 'Too long' }, 400), true],
    ['answered with a body that is not JSON', () => new Response('<html>', { status: 200 }), true],
  ])('puts the old name back when %s', async (_, answer, toasted) => {
    const w = world(answer);
    w.signedIn = toasted;
    list({ id: 'a', name: 'Call.mp3', displayName: 'Call (2).mp3', nameIndex: 2 });
    await createRecordingActions(w.deps).handleRename('a', 'Other.mp3');
    expect(store().recordings[0]).toMatchObject({ name: 'Call.mp3', displayName: 'Call (2).mp3', nameIndex: 2 });
    expect(titles(w)).toEqual(toasted ? ['Rename failed'] : []);
    expect(w.requests.length).toBe(toasted ? 1 : 0);
  });
});

describe('saving the audio', () => {
  it.each<[string, RecordingListEntry, string | null, Record<string, unknown>]>([
    ['writes the stored bytes where the user chose', { id: 'a', name: 'Interview.m4a', displayName: 'Interview (2).m4a', audio_url: 'https://s/a.mp3' }, '/home/me/out.mp3', { proposed: 'Interview.mp3', written: [['/home/me/out.mp3', [9, 8, 7]]], toasts: [] }],
    ['proposes a name for a row without one', { id: 'a', audio_url: 'https://s/a.mp3' }, null, { proposed: 'recording-a.mp3', written: [], toasts: [] }],
    ['says so when storage has lost the audio', { id: 'a', name: 'x.mp3', audio_url: 'https://s/missing.mp3' }, '/p.mp3', { proposed: 'x.mp3', written: [], toasts: ['Could not save file'] }],
    ['says so when the row has no audio', { id: 'a', name: 'x.mp3' }, '/p.mp3', { proposed: 'x.mp3', written: [], toasts: ['Could not save file'] }],
  ])('%s', async (_, entry, chosen, expected) => {
    const w = world();
    vi.mocked(w.deps.saveDialog).mockResolvedValueOnce(chosen);
    const fetchSpy = vi.spyOn(w.deps, 'fetch');
    list(entry);
    await createRecordingActions(w.deps).handleDownload('a');
    expect(w.deps.saveDialog).toHaveBeenCalledWith({ defaultPath: expected['proposed'], filters: [{ name: 'Audio', extensions: ['mp3'] }] });
    expect({ proposed: expected['proposed'], written: w.written, toasts: titles(w) }).toEqual(expected);
    if (chosen === null) expect(fetchSpy).not.toHaveBeenCalled();
    expect(w.flags['downloading:a']).toBe(false);
  });
});

describe('showing the folder', () => {
  it('selects the row\'s file, else opens the folder, and says so when that fails', async () => {
    const w = world();
    list({ id: 'a', localFilePath: '/rec/a.mp3' }, { id: 'b' });
    const actions = createRecordingActions(w.deps);
    await actions.handleOpenFolder('a');
    await actions.handleOpenFolder('b');
    await actions.handleOpenFolder('');
    expect(w.native.showRecordingInFolder.mock.calls).toEqual([['/rec/a.mp3']]);
    expect(w.native.openRecordingsFolder).toHaveBeenCalledTimes(2);
    w.native.openRecordingsFolder.mockRejectedValueOnce('Failed to open folder: no file manager');
    await actions.handleOpenFolder('');
    expect(titles(w)).toEqual(['Could not open folder']);
  });
});
