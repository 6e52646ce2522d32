// The host's windows: commands on the calling window or on one named by its label, and the events the host
// sends to this page's window.
import { definedArgs } from './args';
import { invoke, listen, type HostEvent, type UnlistenFn } from './host';

/** A size in physical pixels (the window's logical size times its scale factor). */
export interface PhysicalSize {
  width: number;
  height: number;
}

/** A size in logical pixels, as window limits are given. */
export interface LogicalSize {
  width: number;
  height: number;
}

/** Files dragged over or dropped on the window; `paths` come with "enter" and "drop". */
export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number };
}

export const RESIZED_EVENT = 'window://resized';
export const DRAG_DROP_EVENT = 'window://drag-drop';

export interface HostWindow {
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  /** null lifts the limit. */
  setMinSize(size: LogicalSize | null): Promise<void>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  scaleFactor(): Promise<number>;
}

/** The page's own window: its commands, and the events that reach this page. */
export interface CurrentWindow extends HostWindow {
  onResized(handler: (event: HostEvent<PhysicalSize>) => void): Promise<UnlistenFn>;
  onDragDrop(handler: (event: HostEvent<DragDropEvent>) => void): Promise<UnlistenFn>;
}

// Without a label the host acts on the window that made the call.
function windowCommands(label: string | undefined): HostWindow {
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) =>
    invoke<T>(`plugin:window|${cmd}`, definedArgs({ ...args, label }));
  const act = async (cmd: string, args?: Record<string, unknown>) => {
    await call(cmd, args);
  };
  return {
    minimize: () => act('minimize'),
    maximize: () => act('maximize'),
    unmaximize: () => act('unmaximize'),
    toggleMaximize: () => act('toggle_maximize'),
    close: () => act('close'),
    setMinSize: (size) => act('set_min_size', { value: size }),
    isMaximized: () => call<boolean>('is_maximized'),
    isMinimized: () => call<boolean>('is_minimized'),
    isVisible: () => call<boolean>('is_visible'),
    isFocused: () => call<boolean>('is_focused'),
    innerSize: () => call<PhysicalSize>('inner_size'),
    outerSize: () => call<PhysicalSize>('outer_size'),
    scaleFactor: () => call<number>('scale_factor'),
  };
}

export function currentWindow(): CurrentWindow {
  return {
    ...windowCommands(undefined),
    onResized: (handler) => listen<PhysicalSize>(RESIZED_EVENT, handler),
    onDragDrop: (handler) => listen<DragDropEvent>(DRAG_DROP_EVENT, handler),
  };
}

/** Another window of the program; its events go to its own page, so there is nothing to listen to here. */
export function windowByLabel(label: string): HostWindow {
  return windowCommands(label);
}
