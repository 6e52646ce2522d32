import { secretStore } from '../../platform';
import { errorText } from '../errors';

/** The signed-in user; the fields in the order in which they are kept. */
export interface SessionUser {
  /** Sent as the Bearer credential of every request to the service; never logged or shown. */
  token: string;
  userId: string;
  email: string;
  name: string | null;
  image: string | null;
  /** Plan id at sign-in time: plover, wren, kite or heron. */
  plan: string;
}

/** The window event that follows every 401 answer of the service; a plain event without detail. */
export const SESSION_EXPIRED_EVENT = 'desktop-session-expired';

/** Local storage: the user without the token. */
export const USER_KEY = 'desktop_user';
/** The secret store: the token alone. */
export const TOKEN_KEY = 'desktop_session_token';

/** How long the first render waits for the secret store before the page starts signed out for this run. */
export const SECRET_STORE_WAIT_MS = 3000;

// The token as the secret store holds it, read once at start (restoreSession) so that every request can read
// it synchronously. The store's own calls are asynchronous and are only ever written through.
let token: string | null = null;
// Counts saves and clears, so that a slow start-up read cannot undo a sign-in or sign-out made meanwhile.
let changes = 0;
// Whether this run knows what the store holds: it read it at start, or wrote its own token since. Only then
// does clearSession remove the stored session; a run that could not read the store is signed out without
// touching it, and leaves it, token and user, to the next run.
let storeKnown = false;

type StoreRead = { kind: 'read'; value: string | null } | { kind: 'failed'; reason: unknown } | { kind: 'late' };

/**
 * Reads the stored token once, before the interface renders. A store that cannot be read means no session; one
 * that does not answer within `waitMs` means no session for this run (a late answer is ignored), and the
 * stored token is left as it is.
 */
export async function restoreSession(waitMs: number = SECRET_STORE_WAIT_MS): Promise<void> {
  const before = changes;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<StoreRead>((resolve) => {
    timer = setTimeout(() => resolve({ kind: 'late' }), waitMs);
  });
  const read = (async (): Promise<StoreRead> => {
    try {
      return { kind: 'read', value: await secretStore().get(TOKEN_KEY) };
    } catch (reason) {
      return { kind: 'failed', reason };
    }
  })();
  const outcome = await Promise.race([read, late]);
  clearTimeout(timer);
  if (outcome.kind === 'late') {
    console.warn(
      `[auth] the secret store did not answer within ${waitMs / 1000} s: signed out for this run; the stored session is kept`,
    );
    return;
  }
  if (outcome.kind === 'failed') {
    console.warn('[auth] the secret store could not be read:', errorText(outcome.reason));
    return;
  }
  if (changes !== before) return;
  token = outcome.value;
  storeKnown = true;
}

export function saveSession(user: SessionUser): void {
  changes++;
  token = user.token;
  storeKnown = true;
  const rest = { userId: user.userId, email: user.email, name: user.name ?? null, image: user.image ?? null, plan: user.plan };
  localStorage.setItem(USER_KEY, JSON.stringify(rest));
  secretStore()
    .set(TOKEN_KEY, user.token)
    .catch((reason: unknown) => {
      console.warn('[auth] the session token could not be kept in the secret store:', errorText(reason));
    });
}

export function clearSession(): void {
  changes++;
  token = null;
  if (!storeKnown) return;
  localStorage.removeItem(USER_KEY);
  secretStore()
    .delete(TOKEN_KEY)
    .catch((reason: unknown) => {
      console.warn('[auth] the session token could not be removed from the secret store:', errorText(reason));
    });
}

/** The stored user with its token, or null. `desktop_user` is read afresh on every call. */
export function loadSession(): SessionUser | null {
  const stored = localStorage.getItem(USER_KEY);
  if (!token || !stored) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return null;
  }
  // Anything but a JSON object (null, a number, a text, a list) is no session rather than a half-empty user.
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const { token: _stale, ...fields } = parsed as Record<string, unknown>;
  return { token, ...fields } as SessionUser;
}

export function authHeaders(): Record<string, string> {
  const user = loadSession();
  return user ? { Authorization: `Bearer ${user.token}` } : {};
}
