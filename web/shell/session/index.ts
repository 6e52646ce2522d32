export { apiFetch } from './api';
export {
  authHeaders,
  clearSession,
  loadSession,
  restoreSession,
  saveSession,
  SESSION_EXPIRED_EVENT,
} from './session';
export type { SessionUser } from './session';
export { isSessionHeld, useSessionHeld, withSessionHeld } from './session-work';
export { parseAuthCallback, parseAuthDeepLink, startSignIn } from './sign-in';
export { useAuthStatus } from './use-auth-status';
export type { AuthStatus, AuthStatusResult, AuthStatusUser } from './use-auth-status';
