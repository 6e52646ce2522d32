import { CircleCheck, LoaderCircle } from 'lucide-react';
import type { ReactNode } from 'react';

import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../kit';

export interface SendingFormDialogProps {
  isOpen: boolean;
  /** Closing the dialog in any way (its close, "Cancel", the confirmation's "Close"). */
  onClose: () => void;
  /** The dialog's width classes. */
  className: string;
  title: string;
  description: string;
  sending: boolean;
  sent: boolean;
  sentTitle: string;
  /** The confirmation's lines: what was sent, and what comes next. */
  sentLines: readonly [string, string];
  sendLabel: string;
  canSend: boolean;
  onSend: () => void;
  /** The form's fields, above its buttons. */
  children: ReactNode;
}

/** The frame of a form that is sent to the service: the form, a spinner while it goes, then a confirmation. */
export function SendingFormDialog(props: SendingFormDialogProps) {
  const { isOpen, onClose, sending, sent } = props;
  const confirmed = sent && !sending;
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className={props.className}>
        <DialogHeader>
          <DialogTitle>{confirmed ? props.sentTitle : props.title}</DialogTitle>
          {!confirmed && <DialogDescription>{props.description}</DialogDescription>}
        </DialogHeader>
        {sending ? (
          <div className="flex justify-center py-8">
            <LoaderCircle className="h-8 w-8 animate-spin text-muted-foreground" aria-label="Sending" />
          </div>
        ) : sent ? (
          <div className="flex flex-col items-center gap-3 text-center">
            <CircleCheck className="h-12 w-12 text-foreground" aria-hidden="true" />
            <p className="text-sm font-medium">{props.sentLines[0]}</p>
            <p className="text-sm text-muted-foreground">{props.sentLines[1]}</p>
            <Button onClick={onClose}>Close</Button>
          </div>
        ) : (
          <div className="space-y-4">
            {props.children}
            <div className="flex flex-col-reverse gap-3 pt-2 sm:flex-row sm:justify-end">
              <Button type="button" variant="outline" onClick={onClose}>
                Cancel
              </Button>
              <Button type="button" variant="outline" disabled={!props.canSend} onClick={props.onSend}>
                {props.sendLabel}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
