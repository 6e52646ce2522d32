import * as Sentry from '@sentry/react';
import type { ReactNode } from 'react';

const FALLBACK = (
  <div className="dark flex h-screen w-full items-center justify-center bg-background text-foreground">
    Something went wrong. Please restart the app.
  </div>
);

/**
 * The crash reporter's own boundary, outermost on the signed-in screen: it reports what it catches with the
 * component stack. Rendering failures further in stop at AppErrorBoundary, so this one only sees failures of
 * the analytics provider or of the crash page itself.
 */
export function CrashReporterBoundary({ children }: { children: ReactNode }) {
  return <Sentry.ErrorBoundary fallback={FALLBACK}>{children}</Sentry.ErrorBoundary>;
}
