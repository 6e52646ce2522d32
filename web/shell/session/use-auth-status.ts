import { useEffect, useState } from 'react';

import { loadSession } from './session';

export type AuthStatus = 'loading' | 'authenticated' | 'unauthenticated';

/** The signed-in user as views may log or pass it: the token is never part of it. */
export interface AuthStatusUser {
  name: string | null;
  email: string | null;
  image: string | null;
  id: string;
  plan: string;
}

export interface AuthStatusResult {
  status: AuthStatus;
  data: { user: AuthStatusUser } | null;
}

/** Reads the stored session once, after the view mounts; later sign-ins or sign-outs do not change it. */
export function useAuthStatus(): AuthStatusResult {
  const [result, setResult] = useState<AuthStatusResult>({ status: 'loading', data: null });
  useEffect(() => {
    const user = loadSession();
    setResult(
      user
        ? {
            status: 'authenticated',
            data: {
              user: {
                name: user.name ?? null,
                email: user.email ?? null,
                image: user.image ?? null,
                id: user.userId,
                plan: user.plan,
              },
            },
          }
        : { status: 'unauthenticated', data: null },
    );
  }, []);
  return result;
}
