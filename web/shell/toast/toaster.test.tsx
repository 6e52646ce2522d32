import { act, render, screen } from '@testing-library/react';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { currentToasts, dismissToast, toast } from './toast-store';
import { Toaster } from './toaster';

beforeEach(() => {
  vi.useFakeTimers();
  act(() => dismissToast());
  act(() => vi.advanceTimersByTime(60_000));
});
afterEach(() => vi.useRealTimers());

// The text of the drawn toasts (the primitive also repeats it in a live region for screen readers).
const drawn = () => [...document.querySelectorAll('ol li')].map((li) => li.textContent);

describe('Toaster', () => {
  it('draws the title, the description and the action of the one toast', () => {
    render(<Toaster />);
    act(() => {
      toast({ title: 'Saved', description: 'Recording kept', action: <button type="button">Update now</button> });
    });
    expect(drawn()).toEqual([expect.stringContaining('Saved')]);
    expect(drawn()[0]).toContain('Recording kept');
    expect(screen.getByRole('button', { name: 'Update now' })).toBeTruthy();
    act(() => {
      toast({ description: 'Replaced' });
    });
    expect(drawn()).toEqual(['Replaced']);
  });

  it('on the sign-in screen draws only the toasts meant for it and closes the others', () => {
    render(<Toaster loginScreen />);
    act(() => {
      toast({ title: 'Not here' });
    });
    expect(drawn()).toEqual([]);
    expect(currentToasts()[0]?.open).toBe(false);
    act(() => {
      toast({ title: 'Update available', showOnLogin: true, persistent: true });
    });
    expect(drawn()).toEqual(['Update available']);
    expect(currentToasts()[0]?.open).toBe(true);
  });
});
