import { invoke } from '../../platform';
import { SERVICE_ORIGIN } from '../config';
import type { SessionUser } from './session';

/**
 * Starts a callback server in the host and opens the service's sign-in page in the browser, which hands the
 * session back to that port or through a quellary://auth link. Rejects with the failing command's error text.
 */
export async function startSignIn(): Promise<void> {
  const port = await invoke<number>('start_auth_server');
  console.log('[auth] started callback server on port', port);
  await invoke('open_in_browser', { url: `${SERVICE_ORIGIN}/desktop-callback?port=${port}` });
}

/** The user of a hand-off query (without its "?"), or null when a required value is missing. Never throws. */
export function parseAuthCallback(query: string): SessionUser | null {
  try {
    const params = new URLSearchParams(query);
    const token = params.get('session_token');
    const userId = params.get('user_id');
    const email = params.get('email');
    if (!token || !userId || !email) return null;
    return {
      token,
      userId,
      email,
      name: params.get('name'),
      image: params.get('image'),
      plan: params.get('plan') || 'plover',
    };
  } catch {
    return null;
  }
}

/** The user of a quellary://auth?… link, or null for any other text. Never throws. */
export function parseAuthDeepLink(url: string): SessionUser | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  // The host of this scheme keeps its letter case, so "AUTH" does not match.
  if (parsed.protocol !== 'quellary:' || parsed.host !== 'auth') return null;
  return parseAuthCallback(parsed.search.replace(/^\?/, ''));
}
