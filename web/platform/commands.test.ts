import { afterEach, describe, expect, it } from 'vitest';

import * as app from './app';
import { convertFileSrc } from './asset';
import * as deepLink from './deep-link';
import * as dialog from './dialog';
import { emit, emitTo } from './event';
import { createFakeHost, type FakeHost } from './fake-host';
import * as fs from './fs';
import { invoke, setHostBridge } from './host';
import * as opener from './opener';
import * as path from './path';
import * as hostProcess from './process';
import { currentWindow, windowByLabel } from './window';

let host: FakeHost;

function useHost(script: Parameters<typeof createFakeHost>[0] = {}): FakeHost {
  host = createFakeHost(script);
  setHostBridge(host);
  return host;
}

afterEach(() => setHostBridge(null));

// Every call of a typed module is one command with exactly these named arguments (an absent option is no key).
const calls: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ['fs.readTextFile', () => fs.readTextFile('/d/a.srt'), 'plugin:fs|read_text_file', { path: '/d/a.srt' }],
  [
    'fs.writeTextFile',
    () => fs.writeTextFile('/d/a.srt', 'x'),
    'plugin:fs|write_text_file',
    { path: '/d/a.srt', data: 'x' },
  ],
  [
    'fs.writeTextFile with options',
    () => fs.writeTextFile('/d/a.txt', 'x', { append: true }),
    'plugin:fs|write_text_file',
    { path: '/d/a.txt', data: 'x', options: { append: true } },
  ],
  ['fs.exists', () => fs.exists('/d'), 'plugin:fs|exists', { path: '/d' }],
  ['fs.stat', () => fs.stat('/d'), 'plugin:fs|stat', { path: '/d' }],
  ['fs.lstat', () => fs.lstat('/d'), 'plugin:fs|lstat', { path: '/d' }],
  [
    'fs.mkdir',
    () => fs.mkdir('/d/e', { recursive: true }),
    'plugin:fs|mkdir',
    { path: '/d/e', options: { recursive: true } },
  ],
  ['fs.readDir', () => fs.readDir('/d'), 'plugin:fs|read_dir', { path: '/d' }],
  ['fs.remove', () => fs.remove('/d/e'), 'plugin:fs|remove', { path: '/d/e' }],
  ['fs.rename', () => fs.rename('/d/a', '/d/b'), 'plugin:fs|rename', { oldPath: '/d/a', newPath: '/d/b' }],
  ['fs.copyFile', () => fs.copyFile('/d/a', '/d/b'), 'plugin:fs|copy_file', { fromPath: '/d/a', toPath: '/d/b' }],
  ['path.join', () => path.join('/d', 'a.mp3'), 'plugin:path|join', { paths: ['/d', 'a.mp3'] }],
  ['path.resolve', () => path.resolve('/d', '..'), 'plugin:path|resolve', { paths: ['/d', '..'] }],
  ['path.normalize', () => path.normalize('/d/../e'), 'plugin:path|normalize', { path: '/d/../e' }],
  ['path.dirname', () => path.dirname('/d/a'), 'plugin:path|dirname', { path: '/d/a' }],
  ['path.basename', () => path.basename('/d/a.mp3'), 'plugin:path|basename', { path: '/d/a.mp3' }],
  [
    'path.basename with ext',
    () => path.basename('/d/a.mp3', '.mp3'),
    'plugin:path|basename',
    { path: '/d/a.mp3', ext: '.mp3' },
  ],
  ['path.extname', () => path.extname('/d/a.mp3'), 'plugin:path|extname', { path: '/d/a.mp3' }],
  ['path.isAbsolute', () => path.isAbsolute('d'), 'plugin:path|is_absolute', { path: 'd' }],
  [
    'path.resolveDirectory',
    () => path.resolveDirectory('DOCUMENT', 'x'),
    'plugin:path|resolve_directory',
    { directory: 'DOCUMENT', path: 'x' },
  ],
  ['path.homeDir', () => path.homeDir(), 'plugin:path|resolve_directory', { directory: 'HOME' }],
  ['path.downloadDir', () => path.downloadDir(), 'plugin:path|resolve_directory', { directory: 'DOWNLOAD' }],
  ['path.documentDir', () => path.documentDir(), 'plugin:path|resolve_directory', { directory: 'DOCUMENT' }],
  ['path.desktopDir', () => path.desktopDir(), 'plugin:path|resolve_directory', { directory: 'DESKTOP' }],
  ['path.pictureDir', () => path.pictureDir(), 'plugin:path|resolve_directory', { directory: 'PICTURE' }],
  [
    'path.appLocalDataDir',
    () => path.appLocalDataDir(),
    'plugin:path|resolve_directory',
    { directory: 'APPLOCALDATA' },
  ],
  ['app.getVersion', () => app.getVersion(), 'plugin:app|version', {}],
  ['app.getName', () => app.getName(), 'plugin:app|name', {}],
  ['app.getIdentifier', () => app.getIdentifier(), 'plugin:app|identifier', {}],
  ['app.getBundleType', () => app.getBundleType(), 'plugin:app|bundle_type', {}],
  ['app.supportsMultipleWindows', () => app.supportsMultipleWindows(), 'plugin:app|supports_multiple_windows', {}],
  ['emit', () => emit('saved', { id: 1 }), 'plugin:event|emit', { event: 'saved', payload: { id: 1 } }],
  ['emit without a payload', () => emit('saved'), 'plugin:event|emit', { event: 'saved' }],
  [
    'emitTo',
    () => emitTo('splashscreen', 'ready', 1),
    'plugin:event|emit_to',
    { target: 'splashscreen', event: 'ready', payload: 1 },
  ],
  ['current minimize', () => currentWindow().minimize(), 'plugin:window|minimize', {}],
  ['current maximize', () => currentWindow().maximize(), 'plugin:window|maximize', {}],
  ['current unmaximize', () => currentWindow().unmaximize(), 'plugin:window|unmaximize', {}],
  ['current toggleMaximize', () => currentWindow().toggleMaximize(), 'plugin:window|toggle_maximize', {}],
  ['current close', () => currentWindow().close(), 'plugin:window|close', {}],
  ['current isMaximized', () => currentWindow().isMaximized(), 'plugin:window|is_maximized', {}],
  ['current isMinimized', () => currentWindow().isMinimized(), 'plugin:window|is_minimized', {}],
  ['current isVisible', () => currentWindow().isVisible(), 'plugin:window|is_visible', {}],
  ['current isFocused', () => currentWindow().isFocused(), 'plugin:window|is_focused', {}],
  ['current innerSize', () => currentWindow().innerSize(), 'plugin:window|inner_size', {}],
  ['current outerSize', () => currentWindow().outerSize(), 'plugin:window|outer_size', {}],
  ['current scaleFactor', () => currentWindow().scaleFactor(), 'plugin:window|scale_factor', {}],
  [
    'current setMinSize',
    () => currentWindow().setMinSize({ width: 1040, height: 784 }),
    'plugin:window|set_min_size',
    { value: { width: 1040, height: 784 } },
  ],
  ['current setMinSize(null)', () => currentWindow().setMinSize(null), 'plugin:window|set_min_size', { value: null }],
  ['labelled close', () => windowByLabel('splashscreen').close(), 'plugin:window|close', { label: 'splashscreen' }],
  ['labelled isMaximized', () => windowByLabel('main').isMaximized(), 'plugin:window|is_maximized', { label: 'main' }],
  ['deepLink.getCurrent', () => deepLink.getCurrent(), 'plugin:deep-link|get_current', {}],
  [
    'dialog.message',
    () => dialog.message('Saved', { kind: 'info' }),
    'plugin:dialog|message',
    { message: 'Saved', kind: 'info' },
  ],
  [
    'dialog.ask',
    () => dialog.ask('Sure?', { title: 'Q', okLabel: 'Yes', cancelLabel: 'No' }),
    'plugin:dialog|ask',
    { message: 'Sure?', title: 'Q', okLabel: 'Yes', cancelLabel: 'No' },
  ],
  ['dialog.confirm', () => dialog.confirm('Delete?'), 'plugin:dialog|confirm', { message: 'Delete?' }],
  [
    'dialog.open',
    () => dialog.open({ multiple: true, filters: [{ name: 'All Files', extensions: ['*'] }] }),
    'plugin:dialog|open',
    { multiple: true, filters: [{ name: 'All Files', extensions: ['*'] }] },
  ],
  [
    'dialog.save',
    () => dialog.save({ defaultPath: 'a.zip', filters: [{ name: 'Archive', extensions: ['zip'] }] }),
    'plugin:dialog|save',
    { defaultPath: 'a.zip', filters: [{ name: 'Archive', extensions: ['zip'] }] },
  ],
  ['opener.openUrl', () => opener.openUrl('mailto:a@b.test'), 'plugin:opener|open_url', { url: 'mailto:a@b.test' }],
  [
    'opener.openUrl with a program',
    () => opener.openUrl('https://x.test', 'mail-client'),
    'plugin:opener|open_url',
    { url: 'https://x.test', with: 'mail-client' },
  ],
  [
    'opener.revealItemInDir one',
    () => opener.revealItemInDir('/d/a'),
    'plugin:opener|reveal_item_in_dir',
    { paths: ['/d/a'] },
  ],
  [
    'opener.revealItemInDir many',
    () => opener.revealItemInDir(['/d/a', '/d/b']),
    'plugin:opener|reveal_item_in_dir',
    { paths: ['/d/a', '/d/b'] },
  ],
  ['process.exit', () => hostProcess.exit(3), 'plugin:process|exit', { code: 3 }],
  ['process.exit without a code', () => hostProcess.exit(), 'plugin:process|exit', {}],
  ['process.relaunch', () => hostProcess.relaunch(), 'plugin:process|restart', {}],
];

describe('the typed modules', () => {
  it.each(calls)('%s sends its command with exactly its argument keys', async (_name, call, cmd, args) => {
    useHost({ answers: { [cmd]: { value: null } } });
    await call();
    expect(host.calls).toEqual([{ cmd, args, body: undefined }]);
  });

  it('hands results through as the host gave them', async () => {
    const info = {
      isFile: true,
      isDirectory: false,
      isSymlink: false,
      size: 3,
      mtime: 1,
      atime: null,
      birthtime: null,
      readonly: false,
      mode: 0o644,
    };
    useHost({
      answers: {
        'plugin:fs|stat': { value: info },
        'plugin:dialog|open': { value: ['/a.mp3', '/b.wav'] },
        'plugin:window|inner_size': { value: { width: 2560, height: 1600 } },
      },
    });
    await expect(fs.stat('/a')).resolves.toEqual(info);
    await expect(dialog.open({ multiple: true })).resolves.toEqual(['/a.mp3', '/b.wav']);
    await expect(currentWindow().innerSize()).resolves.toEqual({ width: 2560, height: 1600 });
    await expect(app.getVersion()).resolves.toBe('1.4.1');
  });
});

describe('fs bytes', () => {
  it('gives the bytes of a read as a Uint8Array', async () => {
    useHost({ answers: { 'plugin:fs|read_file': { value: new Uint8Array([0x49, 0x44, 0x33, 0]).buffer } } });
    const bytes = await fs.readFile('/d/a.mp3');
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0x49, 0x44, 0x33, 0]);
    expect(host.calls[0]).toMatchObject({ cmd: 'plugin:fs|read_file', args: { path: '/d/a.mp3' } });
  });

  it('refuses a read that came back without bytes, with a text', async () => {
    useHost({ answers: { 'plugin:fs|read_file': { value: 'ID3' } } });
    await expect(fs.readFile('/d/a.mp3')).rejects.toBe('plugin:fs|read_file answered without the file\'s bytes');
  });

  it.each([
    ['a Uint8Array', new Uint8Array([1, 2, 255])],
    ['a view into a larger buffer', new Uint8Array([9, 1, 2, 255, 9]).subarray(1, 4)],
    ['an ArrayBuffer', new Uint8Array([1, 2, 255]).buffer],
  ])('writes %s as the body of the call, not as arguments', async (_kind, data) => {
    useHost({ answers: { 'plugin:fs|write_file': { value: null } } });
    await fs.writeFile('/d/a.zip', data, { create: true });
    expect(host.calls).toEqual([
      {
        cmd: 'plugin:fs|write_file',
        args: { path: '/d/a.zip', options: { create: true } },
        body: new Uint8Array([1, 2, 255]),
      },
    ]);
  });
});

describe('window and deep-link events', () => {
  it('hears the resized and drag-drop events of its window until it unlistens', async () => {
    useHost();
    const seen: unknown[] = [];
    const window = currentWindow();
    const unResized = await window.onResized((e) => seen.push(['resized', e.payload]));
    const unDrop = await window.onDragDrop((e) => seen.push(['drop', e.payload]));
    host.emit('window://resized', { width: 2080, height: 1568 });
    host.emit('window://drag-drop', { type: 'drop', paths: ['/d/a.mp3'], position: { x: 1, y: 2 } });
    unResized();
    unDrop();
    host.emit('window://resized', { width: 1, height: 1 });
    host.emit('window://drag-drop', { type: 'leave' });
    expect(seen).toEqual([
      ['resized', { width: 2080, height: 1568 }],
      ['drop', { type: 'drop', paths: ['/d/a.mp3'], position: { x: 1, y: 2 } }],
    ]);
  });

  it('hands the new links of the scheme to its handler', async () => {
    useHost();
    const seen: string[][] = [];
    await deepLink.onOpenUrl((urls) => seen.push(urls));
    host.emit('deep-link://new-url', ['quellary://auth?code=1']);
    expect(seen).toEqual([['quellary://auth?code=1']]);
  });

  it('delivers what the page emits to its own listeners, as the host sends to every window', async () => {
    useHost();
    const seen: unknown[] = [];
    const { listen } = await import('./event');
    await listen('saved', (e) => seen.push(e.payload));
    await emit('saved', { id: 1 });
    await emitTo('main', 'saved', { id: 2 });
    await emitTo('splashscreen', 'saved', { id: 3 });
    expect(seen).toEqual([{ id: 1 }, { id: 2 }]);
  });
});

describe('failures', () => {
  it.each([
    ['a plain text', 'disk full', 'disk full'],
    ['an Error', new Error('bridge gone'), 'bridge gone'],
    ['an object with a message', { message: 'no such file' }, 'no such file'],
    ['another object', { code: 5 }, '{"code":5}'],
    ['a number', 5, '5'],
  ])('reach the caller as a string when the host rejects with %s', async (_kind, reason, text) => {
    useHost({
      answers: {
        'plugin:fs|exists': () => {
          throw reason;
        },
      },
    });
    await expect(fs.exists('/d')).rejects.toBe(text);
    await expect(invoke('plugin:fs|exists', { path: '/d' })).rejects.toBe(text);
  });

  it('refuse what the window is not granted with the host gate text, before any scripted answer', async () => {
    useHost({ answers: { 'plugin:window|start_dragging': { value: null } } });
    await expect(invoke('plugin:window|start_dragging')).rejects.toBe(
      'Command plugin:window|start_dragging not allowed by the permissions granted to this window',
    );
  });
});

describe('asset URLs', () => {
  it.each([
    [
      '/home/u/.local/share/Quellary/recordings/a b.mp3',
      'asset://localhost/%2Fhome%2Fu%2F.local%2Fshare%2FQuellary%2Frecordings%2Fa%20b.mp3',
    ],
    ['/d/über#1?.wav', 'asset://localhost/%2Fd%2F%C3%BCber%231%3F.wav'],
  ])('give %s an URL of the asset scheme, without a host', (file, url) => {
    expect(convertFileSrc(file)).toBe(url);
  });

  it('use the loopback base the host hands its own pages, for the media player', () => {
    setHostBridge({ ...createFakeHost(), localFileBase: 'http://127.0.0.1:40001/t0k3n/' });
    expect(convertFileSrc('/r/a b.mp3')).toBe('http://127.0.0.1:40001/t0k3n/%2Fr%2Fa%20b.mp3');
  });
});
