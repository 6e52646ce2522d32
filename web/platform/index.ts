// The one way from the page to the native host: every other module imports from here, never from a global.
export type { HostBridge } from './bridge';
export { invoke, listen, NO_HOST, setHostBridge } from './host';
export type { HostEvent, UnlistenFn } from './host';
export { createMemorySecretStore, hostSecretStore, secretStore, setSecretStore } from './secret-store';
export type { SecretStore } from './secret-store';
