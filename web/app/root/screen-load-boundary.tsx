import { Component, type ErrorInfo, type ReactNode } from 'react';

import { reloadPage } from '../../shell/account/menu/reload-page';
import { Button } from '../../shell/kit/button';
import { TitleBar } from '../frame/title-bar';

export const SCREEN_LOAD_FAILED = 'The app could not load this screen.';

/**
 * Stands in for a screen that is loaded on demand when its code cannot be loaded or started: a window without
 * it would be blank, and without its own frame it could not even be closed. Loading again takes a reload.
 */
export class ScreenLoadBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    console.error('[app] the signed-in screen could not be loaded:', error);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="dark flex h-full flex-col overflow-hidden bg-background text-foreground">
        <TitleBar />
        <div role="alert" className="flex flex-1 flex-col items-center justify-center gap-4 p-8 text-center">
          <p className="text-sm">{SCREEN_LOAD_FAILED}</p>
          <Button variant="outline" onClick={reloadPage}>
            Reload
          </Button>
        </div>
      </div>
    );
  }
}
