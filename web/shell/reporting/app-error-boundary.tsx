import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: unknown;
  failed: boolean;
}

function detailOf(error: unknown): string {
  const part = (name: 'message' | 'stack') => {
    const value = typeof error === 'object' && error !== null ? (error as Record<string, unknown>)[name] : undefined;
    return typeof value === 'string' ? value : '';
  };
  return `${part('message')}\n\n${part('stack')}`;
}

/**
 * Shows the crash page once a descendant has thrown while rendering, for as long as it stays mounted. It
 * reports nothing itself: the crash reporter's boundary and global handlers do that.
 */
export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  override componentDidCatch(_error: unknown, _info: ErrorInfo): void {
    // The page itself is the whole reaction.
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="dark flex h-screen w-full items-center justify-center bg-background p-8">
        <div className="flex w-full max-w-lg flex-col gap-4">
          <h1 className="text-sm font-semibold text-destructive">App crashed during render</h1>
          <pre className="max-h-96 overflow-auto whitespace-pre-wrap break-all rounded-md bg-muted p-4 text-xs text-muted-foreground">
            {detailOf(this.state.error)}
          </pre>
          <p className="text-xs text-muted-foreground">Open DevTools (Ctrl+Shift+I) for more details.</p>
        </div>
      </div>
    );
  }
}
