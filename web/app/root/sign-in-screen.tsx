import { CircleAlert } from 'lucide-react';

import { TitleBar } from '../frame/title-bar';
import { Button } from '../../shell/kit/button';
import { Icons } from '../../shell/kit/icons';
import { AppErrorBoundary } from '../../shell/reporting';
import { Toaster } from '../../shell/toast';
import { SignInBackdrop } from './sign-in-backdrop';

export interface SignInScreenProps {
  signingIn: boolean;
  awaitingCallback: boolean;
  signInError: string | null;
  onSignIn: () => void;
  onCancel: () => void;
}

/** What the window shows while nobody is signed in: one button that signs in through the browser. */
export function SignInScreen({ signingIn, awaitingCallback, signInError, onSignIn, onCancel }: SignInScreenProps) {
  return (
    <AppErrorBoundary>
      <div className="dark flex h-full flex-col overflow-hidden bg-background text-foreground">
        <TitleBar />
        <div className="relative flex min-h-0 flex-1 items-center justify-center">
          <SignInBackdrop />
          <div className="absolute inset-0 bg-background/40" aria-hidden="true" />
          <div className="relative z-50 mx-4 flex w-full max-w-sm flex-col gap-6 rounded-lg bg-muted p-6 shadow-lg">
            <div className="space-y-2 text-center">
              <div className="mb-1 flex items-center justify-center gap-2">
                <Icons.logo className="h-9 w-9 text-accent" aria-hidden="true" />
                <span className="text-xl font-bold">Quellary</span>
              </div>
              <h1 className="text-lg font-semibold">Log in to desktop client</h1>
            </div>
            <div className="space-y-3">
              <Button className="w-full" disabled={signingIn} onClick={onSignIn}>
                {signingIn && (
                  <span
                    className="mr-2 h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent"
                    aria-hidden="true"
                  />
                )}
                {signingIn ? (awaitingCallback ? 'Waiting for sign in...' : 'Opening browser...') : 'Continue to sign in'}
              </Button>
              {awaitingCallback && !signInError && (
                <button
                  type="button"
                  className="block w-full text-center text-xs text-muted-foreground hover:text-foreground hover:underline"
                  onClick={onCancel}
                >
                  Cancel
                </button>
              )}
              {signInError && (
                <p role="alert" className="flex items-center justify-center gap-2 text-xs text-muted-foreground">
                  <CircleAlert className="h-3.5 w-3.5 shrink-0 text-destructive" aria-hidden="true" />
                  {signInError}
                </p>
              )}
              {!awaitingCallback && !signInError && (
                <p className="text-center text-xs text-muted-foreground">Your browser will open to sign in</p>
              )}
            </div>
          </div>
        </div>
        <Toaster loginScreen />
      </div>
    </AppErrorBoundary>
  );
}
