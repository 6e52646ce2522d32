import { AppErrorBoundary } from '../../shell/reporting';

/** The one render while the stored session is read, and the wait for the signed-in screen's code. */
export function LoadingScreen() {
  return (
    <AppErrorBoundary>
      <div className="dark flex h-full items-center justify-center overflow-hidden bg-background" role="status" aria-label="Loading">
        <div className="h-5 w-5 animate-spin rounded-full border-2 border-accent border-t-transparent" />
      </div>
    </AppErrorBoundary>
  );
}
