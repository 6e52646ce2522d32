import { SERVICE_ORIGIN } from '../config';
import { authHeaders, clearSession, SESSION_EXPIRED_EVENT } from './session';

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

/**
 * The one client for the service's API. The session's Bearer header goes only to the service's own origin, and
 * only the service's 401 ends the session: a full address on another host gets the caller's headers alone.
 * Network failures and aborts reject unchanged; the response comes back unread whatever its status.
 */
export async function apiFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const address = path.startsWith('http') ? path : SERVICE_ORIGIN + path;
  const toService = originOf(address) !== null && originOf(address) === originOf(SERVICE_ORIGIN);

  const headers = new Headers(init.headers);
  if (toService) {
    for (const [name, value] of Object.entries(authHeaders())) headers.set(name, value);
  }
  // The Bearer header is the only credential: the platform's default credentials mode applies.
  const { credentials: _dropped, headers: _given, ...options } = init;

  const response = await fetch(address, { ...options, headers });
  if (response.status === 401 && toService) {
    clearSession();
    window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
  }
  return response;
}
