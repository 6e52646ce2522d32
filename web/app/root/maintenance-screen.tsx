import { TitleBar } from '../frame/title-bar';
import { AppErrorBoundary } from '../../shell/reporting';

/** Shown while the service reports maintenance; only the window's own controls work here. */
export function MaintenanceScreen() {
  return (
    <AppErrorBoundary>
      <div className="dark flex h-full flex-col overflow-hidden bg-background text-foreground">
        <TitleBar />
        <div className="relative flex min-h-0 flex-1 items-center justify-center">
          <div className="absolute inset-0 bg-background/40" aria-hidden="true" />
          <div className="relative z-50 mx-4 w-full max-w-sm rounded-lg bg-muted p-10 text-center shadow-lg">
            <h1 className="mt-2 text-lg font-semibold">Under maintenance</h1>
            <p className="mt-2 text-sm text-muted-foreground">Please stand by</p>
          </div>
        </div>
      </div>
    </AppErrorBoundary>
  );
}
