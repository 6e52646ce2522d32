// Path operations as the host does them, so that a path the page builds is the one the host's commands see.
import { definedArgs } from './args';
import { invoke } from './host';

/** The base folders the host knows, named as in scope patterns without the "$". */
export type BaseDirectory =
  | 'APPCACHE'
  | 'APPCONFIG'
  | 'APPDATA'
  | 'APPLOCALDATA'
  | 'APPLOG'
  | 'AUDIO'
  | 'CACHE'
  | 'CONFIG'
  | 'DATA'
  | 'DESKTOP'
  | 'DOCUMENT'
  | 'DOWNLOAD'
  | 'EXE'
  | 'FONT'
  | 'HOME'
  | 'LOCALDATA'
  | 'PICTURE'
  | 'PUBLIC'
  | 'RESOURCE'
  | 'RUNTIME'
  | 'TEMP'
  | 'TEMPLATE'
  | 'VIDEO';

/** The paths joined and normalised ("/a", "b", "../c" give "/a/c"). */
export function join(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths });
}

/** The paths resolved from right to left into an absolute path. */
export function resolve(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|resolve', { paths });
}

export function normalize(path: string): Promise<string> {
  return invoke<string>('plugin:path|normalize', { path });
}

export function dirname(path: string): Promise<string> {
  return invoke<string>('plugin:path|dirname', { path });
}

/** The last segment; `ext`, when the segment ends with it, is taken off. */
export function basename(path: string, ext?: string): Promise<string> {
  return invoke<string>('plugin:path|basename', definedArgs({ path, ext }));
}

/** The extension of the last segment, without its dot. */
export function extname(path: string): Promise<string> {
  return invoke<string>('plugin:path|extname', { path });
}

export function isAbsolute(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:path|is_absolute', { path });
}

/** The base folder, or `path` inside it. */
export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', definedArgs({ directory, path }));
}

export const homeDir = (): Promise<string> => resolveDirectory('HOME');
export const downloadDir = (): Promise<string> => resolveDirectory('DOWNLOAD');
export const documentDir = (): Promise<string> => resolveDirectory('DOCUMENT');
export const desktopDir = (): Promise<string> => resolveDirectory('DESKTOP');
export const pictureDir = (): Promise<string> => resolveDirectory('PICTURE');
export const appLocalDataDir = (): Promise<string> => resolveDirectory('APPLOCALDATA');
