import type { HostBridge, HostCallOptions } from './bridge';
import grantedCommands from './granted-commands.json';

/** One command call as the fake host received it; `body` is a copy of the raw bytes sent beside the arguments. */
export interface FakeHostCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
  body: Uint8Array | undefined;
}

/**
 * Answers a call as it comes: the returned value (or promise) resolves it, a thrown value rejects it. It may emit
 * events on the host first (a command's progress on its channel, say).
 */
export type FakeAnswerFunction = (args: Record<string, unknown>, body: Uint8Array | undefined) => unknown;

/** What a scripted command answers: a result, an error text to reject with (as the host does), or a function. */
export type FakeAnswer = { value: unknown } | { error: string } | FakeAnswerFunction;

export interface FakeHostScript {
  /**
   * Answers by command name; they take the place of the built-in ones. Functions cannot cross into a browser
   * page with the script: a browser test scripts them through the injected host's answer().
   */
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
 * A host for tests: records every call, refuses the plugin commands that the program's grant to window "main"
 * leaves out, answers from its script and otherwise the way the real host answers the commands the interface
 * relies on, and lets a test emit events.
 */
export function createFakeHost(script: FakeHostScript = {}): FakeHost {
  return fakeHostOf(grantedCommands, script);
}

/**
 * The source of an expression that makes a fake host in a browser page, for a script injected before the page's
 * own (the script must be JSON data).
 */
export function fakeHostSource(script: FakeHostScript = {}): string {
  return `(${fakeHostOf.toString()})(${JSON.stringify(grantedCommands)}, ${JSON.stringify(script)})`;
}

// Self-contained (no imports, no outer names), so that its source can be injected into a page as it is. The
// granted plugin commands come in as an argument: granted-commands.json is their one list, which a native test
// holds to the program's grant.
function fakeHostOf(granted: readonly string[], script: FakeHostScript): FakeHost {
  const calls: FakeHostCall[] = [];
  const answers: Record<string, FakeAnswer> = { ...(script.answers ?? {}) };
  const grantedSet = new Set(granted);
  const secrets = new Map<string, string>(Object.entries(script.secrets ?? {}));
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextPort = 47_000;

  // The host's own rejection texts.
  const notFound = (cmd: string) => `Command ${cmd} not found`;
  const notAllowed = (cmd: string) => `Command ${cmd} not allowed by the permissions granted to this window`;
  const missing = (cmd: string, key: string) =>
    `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`;

  const text = (value: unknown): string => (typeof value === 'string' ? value : '');
  const required = (cmd: string, args: Record<string, unknown>, key: string): string => {
    const value = args[key];
    if (typeof value !== 'string') throw missing(cmd, key);
    return value;
  };

  // The host's own rules for the browser opener: a scheme test, then a character test.
  const openInBrowser = (args: Record<string, unknown>): unknown => {
    const url = text(args['url']).trim();
    if (!url.startsWith('http://') && !url.startsWith('https://')) throw 'Only http(s) URLs are allowed';
    if (/[\u0000-\u001f"&<>^|]/.test(url)) throw 'URL contains forbidden characters';
    return null;
  };

  // Path rules of the host on this system: "/" separates, "." and empty segments go, ".." takes one back but
  // never above the root.
  const normalize = (path: string): string => {
    const absolute = path.startsWith('/');
    const kept: string[] = [];
    for (const segment of path.split('/')) {
      if (segment === '' || segment === '.') continue;
      if (segment !== '..') kept.push(segment);
      else if (kept.length > 0 && kept[kept.length - 1] !== '..') kept.pop();
      else if (!absolute) kept.push('..');
    }
    const joined = kept.join('/');
    return absolute ? `/${joined}` : joined || '.';
  };
  const withoutTrailingSlashes = (path: string): string => path.replace(/(.)\/+$/, '$1');
  const basename = (path: string, ext: unknown): string => {
    const trimmed = withoutTrailingSlashes(path);
    const last = trimmed.slice(trimmed.lastIndexOf('/') + 1);
    return typeof ext === 'string' && ext !== '' && last !== ext && last.endsWith(ext)
      ? last.slice(0, -ext.length)
      : last;
  };
  const dirname = (path: string): string => {
    const trimmed = withoutTrailingSlashes(path);
    const slash = trimmed.lastIndexOf('/');
    if (slash < 0) return '.';
    return slash === 0 ? '/' : trimmed.slice(0, slash);
  };
  const extname = (cmd: string, path: string): string => {
    const last = basename(path, undefined);
    const dot = last.lastIndexOf('.');
    if (dot <= 0) throw `invalid args \`path\` for command \`${cmd}\`: the path ${path} has no extension`;
    return last.slice(dot + 1);
  };
  const joinPaths = (cmd: string, args: Record<string, unknown>): string => {
    const paths = args['paths'];
    if (!Array.isArray(paths)) throw missing(cmd, 'paths');
    return normalize(paths.map(String).join('/'));
  };

  const carriedFsCommands = new Set([
    'read_file',
    'read_text_file',
    'write_file',
    'write_text_file',
    'exists',
    'stat',
    'lstat',
    'mkdir',
    'read_dir',
    'remove',
    'rename',
    'copy_file',
  ]);

  const deliver = (event: string, payload: unknown): void => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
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
      case 'plugin:app|version':
        return '1.4.1';
      case 'plugin:path|join':
        return joinPaths(cmd, args);
      case 'plugin:path|basename':
        return basename(required(cmd, args, 'path'), args['ext']);
      case 'plugin:path|dirname':
        return dirname(required(cmd, args, 'path'));
      case 'plugin:path|extname':
        return extname(cmd, required(cmd, args, 'path'));
      // The page is window "main"; the host sends an event to every window, the calling one included.
      case 'plugin:event|emit':
        deliver(required(cmd, args, 'event'), args['payload'] ?? null);
        return null;
      case 'plugin:event|emit_to':
        if (required(cmd, args, 'target') === 'main') deliver(required(cmd, args, 'event'), args['payload'] ?? null);
        return null;
      case 'plugin:fs|scope-app-index':
      case 'plugin:fs|scope-app-recursive':
        throw notFound(cmd);
      default:
        // The host carries no file handles, watchers or line readers: the rest of the granted fs names.
        if (cmd.startsWith('plugin:fs|') && !carriedFsCommands.has(cmd.slice('plugin:fs|'.length))) {
          throw `${cmd} is not supported on this platform`;
        }
        // A granted command that the test has not scripted: not the host's answer, so say what is missing.
        if (cmd.startsWith('plugin:')) throw `The fake host has no answer for ${cmd}; script one`;
        throw notFound(cmd);
    }
  };

  const copyOf = (body: HostCallOptions['body']): Uint8Array | undefined => {
    if (body === undefined) return undefined;
    const view = ArrayBuffer.isView(body) ? body : new Uint8Array(body);
    return new Uint8Array(view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength));
  };

  return {
    calls,
    invoke(cmd, args, options) {
      const body = copyOf(options?.body);
      calls.push({ cmd, args, body });
      const named = args ?? {};
      return new Promise((resolve) => {
        // The gate comes before every answer, scripted or not, as in the host.
        if (cmd.startsWith('plugin:') && !grantedSet.has(cmd)) throw notAllowed(cmd);
        const scripted = answers[cmd];
        if (typeof scripted === 'function') resolve(scripted(named, body));
        else if (scripted && 'error' in scripted) throw scripted.error;
        else if (scripted) resolve(scripted.value);
        else resolve(builtIn(cmd, named));
      });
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
    emit: deliver,
    secrets: () => Object.fromEntries(secrets),
  };
}
