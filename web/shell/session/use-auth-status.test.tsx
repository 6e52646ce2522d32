import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { createMemorySecretStore, setSecretStore } from '../../platform';
import { clearSession, saveSession } from './session';
import { useAuthStatus, type AuthStatusResult } from './use-auth-status';

function Probe({ seen }: { seen: AuthStatusResult[] }) {
  seen.push(useAuthStatus());
  return null;
}

afterEach(() => clearSession());

describe('useAuthStatus', () => {
  it('is loading on the first render, then shows the stored user without the token, and never reads again', async () => {
    setSecretStore(createMemorySecretStore());
    saveSession({ token: 'tok-9', userId: 'u9', email: 'e@x.test', name: 'Ada', image: null, plan: 'kite' });
    const seen: AuthStatusResult[] = [];
    const view = render(<Probe seen={seen} />);
    expect(seen[0]).toEqual({ status: 'loading', data: null });
    const signedIn = { status: 'authenticated', data: { user: { name: 'Ada', email: 'e@x.test', image: null, id: 'u9', plan: 'kite' } } };
    expect(seen.at(-1)).toEqual(signedIn);
    expect(JSON.stringify(seen)).not.toContain('tok-9');

    act(() => clearSession());
    view.rerender(<Probe seen={seen} />);
    expect(seen.at(-1)).toEqual(signedIn);
  });

  it('is unauthenticated without a session', () => {
    const seen: AuthStatusResult[] = [];
    render(<Probe seen={seen} />);
    expect(seen.at(-1)).toEqual({ status: 'unauthenticated', data: null });
  });
});
