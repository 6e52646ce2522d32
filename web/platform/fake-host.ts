import type { HostBridge } from './bridge';

/** One command call as the fake host received it. */
export interface FakeHostCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

/** What a scripted command answers: a result, or an error text to reject with (as the host does). */
export type FakeAnswer = { value: unknown } | { error: string };

export interface FakeHostScript {
  /** Answers by command name; they take the place of the built-in ones. */
  answers?: Record<string, FakeAnswer>;
  /** Secrets the host's credential store already holds. */
  secrets?: Record<string, string>;
}

export interface FakeHost extends HostBridge {
  readonly calls: FakeHostCall[];
  /** Scripts (or re-scripts) one command's answer. */
  answer(cmd: string, answer: FakeAnswer): void;
  /** Delivers a host event to every listener of that name, as the host emits to all windows. */
  emit(event: string, payload: unknown): void;
  /** What the credential store holds now. */
  secrets(): Record<string, string>;
}

/**
 * A host for tests: records every call, answers from its script and otherwise the way the real host answers
 * the commands the interface relies on, and lets a test emit events.
 *
 * The function is self-contained (no imports, no outer names), so that a browser test can inject its source
 * into a page before the page's own scripts run.
 */
export function createFakeHost(script: FakeHostScript = {}): FakeHost {
  const calls: FakeHostCall[] = [];
  const answers: Record<string, FakeAnswer> = { ...(script.answers ?? {}) };
  const secrets = new Map<string, string>(Object.entries(script.secrets ?? {}));
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextPort = 47_000;

  const text = (value: unknown): string => (typeof value === 'string' ? value : '');

  // The host's own rules for the browser opener: a scheme test, then a character test.
  const openInBrowser = (args: Record<string, unknown>): unknown => {
    const url = text(args['url']).trim();
    if (!url.startsWith('http://') && !url.startsWith('https://')) throw 'Only http(s) URLs are allowed';
    if (/[\u0000-\u001f"&<>^|]/.test(url)) throw 'URL contains forbidden characters';
    return null;
  };

  const builtIn = (cmd: string, args: Record<string, unknown>): unknown => {
    switch (cmd) {
      case 'close_splashscreen':
        return null;
      case 'start_auth_server':
        return nextPort++;
      case 'open_in_browser':
        return openInBrowser(args);
      case 'get_min_recording_disk_space_gb':
        return 5;
      case 'get_secret':
        return secrets.get(text(args['key'])) ?? null;
      case 'set_secret':
        secrets.set(text(args['key']), text(args['value']));
        return null;
      case 'delete_secret':
        secrets.delete(text(args['key']));
        return null;
      default:
        throw `Unknown command: ${cmd}`;
    }
  };

  return {
    calls,
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const scripted = answers[cmd];
      if (scripted) return 'error' in scripted ? Promise.reject(scripted.error) : Promise.resolve(scripted.value);
      try {
        return Promise.resolve(builtIn(cmd, args ?? {}));
      } catch (reason) {
        return Promise.reject(reason);
      }
    },
    listen(event, handler) {
      let named = listeners.get(event);
      if (!named) {
        named = new Set();
        listeners.set(event, named);
      }
      // Each subscription is its own entry, even for the same handler twice, as with the real host.
      const entry = (payload: unknown) => handler(payload);
      named.add(entry);
      return () => {
        named.delete(entry);
      };
    },
    answer(cmd, answer) {
      answers[cmd] = answer;
    },
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    secrets: () => Object.fromEntries(secrets),
  };
}
