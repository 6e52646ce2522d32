import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState, type CSSProperties } from 'react';

import { app, currentWindow } from '../../platform';
import { cn } from '../../shell/kit/cn';
import { useTranscriptStore } from '../../shell/store';
import { useConnectivityWatch } from './connectivity';
import { IS_MAC } from './platform-flag';
import { listenWhileMounted } from '../../shell/listen-while-mounted';

/** The main window's smallest size, in the units its inner size is reported in. */
const MIN_WIDTH = 1040;
const MIN_HEIGHT = 784;

// WebKitGTK drops -webkit-app-region; the host's move handler reads the data attribute. Both are set, so the
// bar works in an engine that keeps the property too.
const DRAG = { 'data-drag-region': 'drag', style: { WebkitAppRegion: 'drag' } as CSSProperties };
const NO_DRAG = { 'data-drag-region': 'no-drag', style: { WebkitAppRegion: 'no-drag' } as CSSProperties };

const swallow = (call: Promise<unknown>) => void call.catch(() => {});

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const win = currentWindow();
    let alive = true;
    const read = () =>
      win.isMaximized().then(
        (value) => alive && setMaximized(value),
        () => {},
      );
    void read();
    const stop = listenWhileMounted(() =>
      win.onResized(() => {
        void read();
        if (IS_MAC) {
          win.innerSize().then(
            (size) => {
              if (size.width < MIN_WIDTH || size.height < MIN_HEIGHT) swallow(win.maximize());
            },
            () => {},
          );
        }
      }),
    );
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return maximized;
}

function useVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    app.getVersion().then(
      (value) => alive && setVersion(value),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}

const BUTTON = 'flex h-full w-10 items-center justify-center text-muted-foreground transition-colors';

/** The window's own title bar: its drag area, the version or the offline notice, and the window buttons. */
export function TitleBar() {
  useConnectivityWatch();
  const isOffline = useTranscriptStore((state) => state.isOffline);
  const version = useVersion();
  const maximized = useMaximized();
  const label = isOffline
    ? 'You are offline - check the internet connection'
    : version !== null
      ? `Quellary client v.${version}`
      : '';

  return (
    <div {...DRAG} className="relative z-[100] flex h-7 shrink-0 select-none items-stretch justify-between bg-transparent">
      <div className={cn('flex h-full flex-1 justify-center', IS_MAC ? 'pl-[5em]' : 'pl-[23em]')}>
        <span className="pointer-events-none mt-1.5 text-[10px] text-muted-foreground/60 [@media(min-height:750px)]:text-[11px]">
          {label}
        </span>
      </div>
      {!IS_MAC && (
        <div {...NO_DRAG} className="flex h-full">
          <button
            type="button"
            aria-label="Minimize"
            className={cn(BUTTON, 'hover:bg-muted hover:text-foreground')}
            onClick={() => swallow(currentWindow().minimize())}
          >
            <Minus className="h-3 w-3" aria-hidden="true" />
          </button>
          <button
            type="button"
            aria-label={maximized ? 'Restore' : 'Maximize'}
            className={cn(BUTTON, 'hover:bg-muted hover:text-foreground')}
            onClick={() => swallow(currentWindow().toggleMaximize())}
          >
            {maximized ? <Copy className="h-3 w-3" aria-hidden="true" /> : <Square className="h-3 w-3" aria-hidden="true" />}
          </button>
          <button
            type="button"
            aria-label="Close"
            className={cn(BUTTON, 'hover:bg-destructive hover:text-white')}
            onClick={() => swallow(currentWindow().close())}
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      )}
    </div>
  );
}
