// The system's dialogs, shown by the host over the calling window.
import { definedArgs } from './args';
import { invoke } from './host';

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

/** A named group of file extensions ("Audio & Video": ["mp3", ...]; "*" for all files). */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  /** Picks folders instead of files. */
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  /** A bare file name (the dialog picks the folder) or a full path. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export async function message(text: string, options: MessageDialogOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', definedArgs({ ...options, message: text }));
}

/** A yes/no question: true for yes. */
export function ask(text: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|ask', definedArgs({ ...options, message: text }));
}

/** An ok/cancel question: true for ok. */
export function confirm(text: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|confirm', definedArgs({ ...options, message: text }));
}

/** The chosen paths, or null when the user cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
/** The chosen path, or null when the user cancelled. */
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', definedArgs({ ...options }));
}

/** The path to save to, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', definedArgs({ ...options }));
}
