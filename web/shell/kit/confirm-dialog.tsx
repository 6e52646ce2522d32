import type { ReactNode } from 'react';

import { Button } from './button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from './dialog';

export interface ConfirmDialogProps {
  isOpen: boolean;
  /** Closes it; also called when the dialog is dismissed, and after a confirmation. */
  onClose: () => void;
  onConfirm: () => void;
  title: string;
  description: ReactNode;
  /** The confirming button's label. */
  confirm: string;
  /** The dialog's width classes, where it is not the dialog's own. */
  className?: string;
  /** What the question says beyond its description, above the buttons. */
  children?: ReactNode;
}

/** A question with "Cancel" and a confirming button; either closes it. */
export function ConfirmDialog({ isOpen, onClose, onConfirm, title, description, confirm, className, children }: ConfirmDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className={className}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        {children}
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button
            onClick={() => {
              onConfirm();
              onClose();
            }}
          >
            {confirm}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
