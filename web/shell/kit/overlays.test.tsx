import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { Dialog, DialogContent, DialogTitle } from './dialog';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from './dropdown-menu';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from './select';

function Confirm({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        onOpenChange(next);
        setOpen(next);
      }}
    >
      <DialogContent
        aria-describedby={undefined}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (document.querySelector('[data-dialog-close]') as HTMLElement | null)?.focus();
        }}
      >
        <DialogTitle>Sign out?</DialogTitle>
        <input aria-label="first field" />
      </DialogContent>
    </Dialog>
  );
}

describe('the overlays', () => {
  it('always give a dialog its close button, which can take the first focus and closes through onOpenChange', () => {
    const onOpenChange = vi.fn();
    render(<Confirm onOpenChange={onOpenChange} />);
    const close = screen.getByRole('button', { name: 'Close' });
    expect(close.hasAttribute('data-dialog-close')).toBe(true);
    expect(document.activeElement).toBe(close);
    fireEvent.click(close);
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.queryByText('Sign out?')).toBeNull();
  });

  it('stack a select list above a dialog, and a dialog and menu at 50', async () => {
    render(
      <Dialog open>
        <DialogContent aria-describedby={undefined}>
          <DialogTitle>Support</DialogTitle>
          <Select open value="bug">
            <SelectTrigger aria-label="Category">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value="bug">Bug Report</SelectItem>
            </SelectContent>
          </Select>
        </DialogContent>
      </Dialog>,
    );
    await act(async () => {});
    // The open list hides the rest of the page from assistive technology, so look the panel up directly.
    const panel = document.querySelector('[role=dialog]') as HTMLElement;
    const list = screen.getByRole('listbox');
    expect(panel.className).toContain('z-50');
    expect(panel.parentElement?.className).toContain('z-50');
    expect(list.className).toContain('z-[9999]');
  });

  it('draw a menu panel at 50 and indent an inset item', async () => {
    render(
      <DropdownMenu open>
        <DropdownMenuTrigger>Account</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem inset>Settings</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    await act(async () => {});
    expect(screen.getByRole('menu').className).toContain('z-50');
    expect(screen.getByRole('menuitem', { name: 'Settings' }).className).toContain('pl-8');
  });
});
