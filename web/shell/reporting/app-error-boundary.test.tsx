import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { AppErrorBoundary } from './app-error-boundary';

function Thrower({ value }: { value: unknown }): never {
  throw value;
}

describe('AppErrorBoundary', () => {
  it('shows the crash page with the message and the stack', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = new Error('list exploded');
    render(
      <AppErrorBoundary>
        <Thrower value={error} />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole('heading').textContent).toBe('App crashed during render');
    expect(document.querySelector('pre')?.textContent).toBe(`list exploded\n\n${error.stack}`);
    expect(screen.getByText('Open DevTools (Ctrl+Shift+I) for more details.')).toBeTruthy();
  });

  it('shows only the blank line for a thrown value without message or stack', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <AppErrorBoundary>
        <Thrower value={{ reason: 'plain object' }} />
      </AppErrorBoundary>,
    );
    expect(document.querySelector('pre')?.textContent).toBe('\n\n');
  });

  it('renders its children while nothing throws', () => {
    render(
      <AppErrorBoundary>
        <p>fine</p>
      </AppErrorBoundary>,
    );
    expect(screen.getByText('fine')).toBeTruthy();
  });
});
