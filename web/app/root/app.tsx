import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';

import { errorText } from '../../shell/errors';
import {
  loadSession,
  parseAuthCallback,
  parseAuthDeepLink,
  saveSession,
  SESSION_EXPIRED_EVENT,
  startSignIn,
  useSessionHeld,
  type SessionUser,
} from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { toast } from '../../shell/toast';
import { checkForUpdates, UPDATE_CHECK_INTERVAL_MS } from '../updates';
import { forgetPreviousUser, isWorkRunning, sessionWorkNow, signInStep } from './account-switch';
import { useHandOffRoads } from './hand-off-roads';
import { LoadingScreen } from './loading-screen';
import { MaintenanceScreen } from './maintenance-screen';
import { useMaintenanceFlag } from './maintenance-probe';
import { ScreenLoadBoundary } from './screen-load-boundary';
import { SignInScreen } from './sign-in-screen';
import { withoutToken } from './signed-in-user';
import { scheduleSplashHandOver } from './splash';

const loadSignedInScreen = () => import('./signed-in-screen');
const SignedInScreen = lazy(loadSignedInScreen);

/** As long as the native callback server waits; a sign-in link is accepted only this long after the click. */
export const SIGN_IN_TIMEOUT_MS = 600_000;

const SIGN_IN_FAILED = 'Sign in failed. Please try again.';
const SIGN_IN_TIMED_OUT = 'Sign in timed out. Please try again.';
const EXPIRED_WHILE_WORKING = "Your session expired. You'll be signed out once the current upload finishes.";
const switchAfterWork = (email: string) => `You'll be signed in as ${email} once the current work finishes.`;

type Timer = ReturnType<typeof setTimeout>;

/**
 * The root: picks the screen (maintenance, loading, signed in, sign-in), closes the splash, schedules the update
 * checks, runs the browser sign-in and its three hand-off roads, and turns an expired session into a return to
 * the sign-in screen once running uploads and transcriptions are done.
 */
export function App() {
  const [user, setUser] = useState<SessionUser | null>(null);
  const [loading, setLoading] = useState(true);
  const [signingIn, setSigningIn] = useState(false);
  const [awaitingCallback, setAwaitingCallback] = useState(false);
  const [signInError, setSignInError] = useState<string | null>(null);
  const [signOutPending, setSignOutPending] = useState(false);
  const underMaintenance = useMaintenanceFlag();
  const fileQueueCount = useTranscriptStore((state) => state.fileQueueCount);
  const isTranscribing = useTranscriptStore((state) => state.isTranscribing);
  const translations = useTranscriptStore((state) => state.translatingIds.size);
  const held = useSessionHeld();
  const working = isWorkRunning({ fileQueueCount, isTranscribing, translations, held });
  // A sign-in of another account that waits for the running work of the account signed in.
  const [pendingUser, setPendingUser] = useState<SessionUser | null>(null);

  const signInTimer = useRef<Timer | null>(null);
  // Each attempt's number; an attempt whose number is no longer the latest has been superseded.
  const attempt = useRef(0);
  // Open while a sign-in that the user started may still come back as a link. Any web page can open a
  // quellary://auth link, so a link that nobody asked for must not sign this window into an account.
  const linkWindow = useRef<Timer | null>(null);
  // The user whose library the store holds.
  const lastUserId = useRef<string | null>(null);

  const clearSignInTimer = () => {
    if (signInTimer.current !== null) clearTimeout(signInTimer.current);
    signInTimer.current = null;
  };
  const closeLinkWindow = () => {
    if (linkWindow.current !== null) clearTimeout(linkWindow.current);
    linkWindow.current = null;
  };
  const openLinkWindow = () => {
    closeLinkWindow();
    linkWindow.current = setTimeout(() => {
      linkWindow.current = null;
    }, SIGN_IN_TIMEOUT_MS);
  };

  const takeSignIn = useCallback((signedIn: SessionUser) => {
    setPendingUser(null);
    if (lastUserId.current !== null && lastUserId.current !== signedIn.userId) forgetPreviousUser();
    lastUserId.current = signedIn.userId;
    saveSession(signedIn);
    setUser(signedIn);
    // A fresh session: an expiry that was waiting for the work to end no longer signs the window out.
    setSignOutPending(false);
  }, []);

  const completeSignIn = useCallback(
    (signedIn: SessionUser) => {
      clearSignInTimer();
      attempt.current++;
      closeLinkWindow();
      setSignInError(null);
      setSigningIn(false);
      setAwaitingCallback(false);
      // Uploads and jobs read the stored token at each request: another account's session is stored only once
      // the work of the account signed in has ended, so none of it goes on under the other's token.
      if (signInStep(lastUserId.current, signedIn.userId, isWorkRunning(sessionWorkNow())) === 'after-work') {
        setPendingUser(signedIn);
        toast({ description: switchAfterWork(signedIn.email) });
        return;
      }
      takeSignIn(signedIn);
    },
    [takeSignIn],
  );

  const resetToSignedOut = useCallback(() => {
    setUser(null);
    setSigningIn(false);
    setAwaitingCallback(false);
    setSignOutPending(false);
  }, []);

  const beginSignIn = useCallback(async () => {
    clearSignInTimer();
    const mine = ++attempt.current;
    openLinkWindow();
    // Fetched while the user signs in in the browser, so that the hand-off shows the signed-in screen at once.
    loadSignedInScreen().catch(() => {});
    setSigningIn(true);
    setAwaitingCallback(false);
    setSignInError(null);
    try {
      await startSignIn();
    } catch (error) {
      if (mine !== attempt.current) return;
      console.error('Failed to open browser:', error);
      closeLinkWindow();
      setSignInError(`Failed to open browser: ${errorText(error)}`);
      setSigningIn(false);
      setAwaitingCallback(false);
      return;
    }
    if (mine !== attempt.current) return;
    setAwaitingCallback(true);
    signInTimer.current = setTimeout(() => {
      signInTimer.current = null;
      setSignInError(SIGN_IN_TIMED_OUT);
      setSigningIn(false);
      setAwaitingCallback(false);
    }, SIGN_IN_TIMEOUT_MS);
  }, []);

  // Only the window changes: the callback server keeps listening, and the link window stays open, so that
  // finishing the sign-in in the browser after all still works.
  const cancelSignIn = useCallback(() => {
    clearSignInTimer();
    setSigningIn(false);
    setAwaitingCallback(false);
    setSignInError(null);
  }, []);

  useHandOffRoads({
    onCallback: (query) => {
      console.log('[auth] received callback');
      const signedIn = parseAuthCallback(query);
      if (signedIn) {
        console.log('[auth] session set:', signedIn.email);
        completeSignIn(signedIn);
        return;
      }
      console.warn('[auth] callback parsing failed, invalid payload');
      clearSignInTimer();
      attempt.current++;
      setSignInError(SIGN_IN_FAILED);
      setSigningIn(false);
      setAwaitingCallback(false);
    },
    onLinks: (links) => {
      if (linkWindow.current === null) return;
      for (const link of links) {
        const signedIn = parseAuthDeepLink(link);
        if (signedIn) {
          completeSignIn(signedIn);
          return;
        }
      }
    },
  });

  useEffect(() => {
    const onExpired = () => {
      const { fileQueueCount: queued, isTranscribing: transcribing } = useTranscriptStore.getState();
      if (queued > 0 || transcribing) {
        setSignOutPending(true);
        toast({ description: EXPIRED_WHILE_WORKING });
      } else {
        resetToSignedOut();
      }
    };
    window.addEventListener(SESSION_EXPIRED_EVENT, onExpired);
    return () => window.removeEventListener(SESSION_EXPIRED_EVENT, onExpired);
  }, [resetToSignedOut]);

  useEffect(() => {
    if (pendingUser) {
      if (!working) takeSignIn(pendingUser);
      return;
    }
    if (signOutPending && fileQueueCount === 0 && !isTranscribing) resetToSignedOut();
  }, [pendingUser, working, takeSignIn, signOutPending, fileQueueCount, isTranscribing, resetToSignedOut]);

  useEffect(() => {
    const stored = loadSession();
    lastUserId.current = stored?.userId ?? null;
    setUser(stored);
    setLoading(false);
    // Not cancelled on unmount: the hand-over must happen once the page has drawn.
    scheduleSplashHandOver();
  }, []);

  useEffect(() => {
    void checkForUpdates();
    const timer = setInterval(() => void checkForUpdates(), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(
    () => () => {
      clearSignInTimer();
      closeLinkWindow();
    },
    [],
  );

  if (underMaintenance) return <MaintenanceScreen />;
  if (loading) return <LoadingScreen />;
  if (user) {
    return (
      <ScreenLoadBoundary>
        <Suspense fallback={<LoadingScreen />}>
          <SignedInScreen key={user.userId} user={withoutToken(user)} />
        </Suspense>
      </ScreenLoadBoundary>
    );
  }
  return (
    <SignInScreen
      signingIn={signingIn}
      awaitingCallback={awaitingCallback}
      signInError={signInError}
      onSignIn={() => void beginSignIn()}
      onCancel={cancelSignIn}
    />
  );
}
