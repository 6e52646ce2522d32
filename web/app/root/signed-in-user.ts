import type { SessionUser } from '../../shell/session';

/** The signed-in user as the screens below the root see it: everything but the token. */
export type SignedInUser = Omit<SessionUser, 'token'>;

export function withoutToken({ token: _token, ...user }: SessionUser): SignedInUser {
  return user;
}
