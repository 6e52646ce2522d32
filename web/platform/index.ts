// The one way from the page to the native host: every other module imports from here, never from a global.
export type { HostBody, HostBridge } from './bridge';
export { invoke, listen, NO_HOST, setHostBridge } from './host';
export type { HostEvent, InvokeOptions, UnlistenFn } from './host';
export { emit, emitTo } from './event';
export { convertFileSrc } from './asset';
export { currentWindow, windowByLabel } from './window';
export type { CurrentWindow, DragDropEvent, HostWindow, LogicalSize, PhysicalSize } from './window';
export * as app from './app';
export * as deepLink from './deep-link';
export * as dialog from './dialog';
export * as fs from './fs';
export * as opener from './opener';
export * as path from './path';
// Not "process", which would hide the name that build tools and Node give the process object.
export * as hostProcess from './process';
export * as updater from './updater';
export { createMemorySecretStore, hostSecretStore, secretStore, setSecretStore } from './secret-store';
export type { SecretStore } from './secret-store';
