// The host's file-system commands. Paths are absolute; the host refuses those outside the window's scope.
import { definedArgs } from './args';
import type { HostBody } from './bridge';
import { invoke } from './host';

export interface WriteFileOptions {
  /** Adds to the end of an existing file instead of replacing it. */
  append?: boolean;
  /** Whether a missing file is created. */
  create?: boolean;
}

export interface MkdirOptions {
  recursive?: boolean;
}

export interface RemoveOptions {
  recursive?: boolean;
}

/** What the host says of a file. Times are milliseconds since 1970, or null where the system keeps none. */
export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
  mode: number;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

// The host answers a read with raw bytes (an ArrayBuffer). Checked by tag, not instanceof, since a buffer made
// in another realm (a test environment's) is no instance of this one's ArrayBuffer.
function bytesOf(result: unknown, cmd: string): Uint8Array {
  if (Object.prototype.toString.call(result) === '[object ArrayBuffer]') return new Uint8Array(result as ArrayBuffer);
  if (ArrayBuffer.isView(result)) return new Uint8Array(result.buffer, result.byteOffset, result.byteLength);
  throw `${cmd} answered without the file's bytes`;
}

/** The whole file as bytes. */
export async function readFile(path: string): Promise<Uint8Array> {
  return bytesOf(await invoke('plugin:fs|read_file', { path }), 'plugin:fs|read_file');
}

/** The whole file as text (UTF-8). The host refuses a file larger than 64 MiB; readFile takes any size. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

/** Writes the bytes to the file in one call; they travel as the call's body, not as JSON. */
export async function writeFile(path: string, data: HostBody, options?: WriteFileOptions): Promise<void> {
  await invoke('plugin:fs|write_file', definedArgs({ path, options }), { body: data });
}

/** Writes the text to the file as UTF-8. */
export async function writeTextFile(path: string, data: string, options?: WriteFileOptions): Promise<void> {
  await invoke('plugin:fs|write_text_file', definedArgs({ path, data, options }));
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path });
}

/** Follows a symbolic link to what it points to. */
export function stat(path: string): Promise<FileInfo> {
  return invoke<FileInfo>('plugin:fs|stat', { path });
}

/** Describes a symbolic link itself. */
export function lstat(path: string): Promise<FileInfo> {
  return invoke<FileInfo>('plugin:fs|lstat', { path });
}

export async function mkdir(path: string, options?: MkdirOptions): Promise<void> {
  await invoke('plugin:fs|mkdir', definedArgs({ path, options }));
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path });
}

/** Removes a file or a folder; with `recursive`, a folder and everything in it, down to 256 levels below it. */
export async function remove(path: string, options?: RemoveOptions): Promise<void> {
  await invoke('plugin:fs|remove', definedArgs({ path, options }));
}

export async function rename(oldPath: string, newPath: string): Promise<void> {
  await invoke('plugin:fs|rename', { oldPath, newPath });
}

export async function copyFile(fromPath: string, toPath: string): Promise<void> {
  await invoke('plugin:fs|copy_file', { fromPath, toPath });
}
