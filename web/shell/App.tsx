import { useEffect } from 'react';

import { Icons } from './kit/icons';
import { AppErrorBoundary } from './reporting';
import { scheduleSplashHandOver } from './splash';
import { Toaster } from './toast/toaster';

/** The interface's root: the start screen in the dark theme, the splash hand-over and the toast area. */
export function App() {
  // Not cancelled on unmount: the hand-over must happen once the page has drawn, also after a remount.
  useEffect(() => {
    scheduleSplashHandOver();
  }, []);

  return (
    <AppErrorBoundary>
      <div className="dark flex h-full flex-col items-center justify-center gap-4 overflow-hidden bg-background text-foreground">
        <Icons.logo className="h-10 w-10" aria-hidden="true" />
        <h1 className="text-2xl font-semibold tracking-tight">Quellary</h1>
        <Toaster />
      </div>
    </AppErrorBoundary>
  );
}
