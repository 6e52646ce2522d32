import { invoke } from './host';

/**
 * Where secrets (the session token) are kept: the operating system's credential store, reached through the
 * host, never the web view's local storage, which any script of the page and anyone with the profile folder
 * can read.
 */
export interface SecretStore {
  /** The stored value, or null when there is none. */
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

export const hostSecretStore: SecretStore = {
  async get(key) {
    const value = await invoke('get_secret', { key });
    return typeof value === 'string' ? value : null;
  },
  async set(key, value) {
    await invoke('set_secret', { key, value });
  },
  async delete(key) {
    await invoke('delete_secret', { key });
  },
};

/** A store that forgets everything with the page: for tests, and for a page opened outside the program. */
export function createMemorySecretStore(initial: Record<string, string> = {}): SecretStore {
  const values = new Map(Object.entries(initial));
  return {
    get: async (key) => values.get(key) ?? null,
    set: async (key, value) => {
      values.set(key, value);
    },
    delete: async (key) => {
      values.delete(key);
    },
  };
}

let current: SecretStore = hostSecretStore;

export function secretStore(): SecretStore {
  return current;
}

/** Replaces the store; tests use it to put an in-memory one in place. */
export function setSecretStore(store: SecretStore): void {
  current = store;
}
