import { useState } from 'react';

import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from '../../../shell/kit';

export interface LongFileConfirmDialogProps {
  isOpen: boolean;
  /** Continue, with whether "Don't show this again" was ticked. */
  onConfirm: (dontShowAgain: boolean) => void;
  /** Cancel, or any dismissal. */
  onCancel: () => void;
}

/** Before a recording or file longer than 3 hours is transcribed: what its transcript allows, and consent. */
export function LongFileConfirmDialog({ isOpen, onConfirm, onCancel }: LongFileConfirmDialogProps) {
  const [dontShow, setDontShow] = useState(false);

  const confirm = () => {
    const ticked = dontShow;
    setDontShow(false);
    onConfirm(ticked);
  };
  const cancel = () => {
    setDontShow(false);
    onCancel();
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && cancel()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>File longer than 3 hours</DialogTitle>
          <DialogDescription asChild>
            <div className="space-y-3">
              <p>
                This file will be transcribed, but the result opens in read-only mode — you can't edit the text inline
                here. AI features (Summarize &amp; Ask) and translation still work.
              </p>
              <p>
                Saving and export work as usual — PDF, TXT, DOCX, SRT, and VTT. For manual edits, download the file and
                use an external editor.
              </p>
            </div>
          </DialogDescription>
        </DialogHeader>
        <div className="flex items-center gap-2">
          <Checkbox id="long-file-dont-show" checked={dontShow} onCheckedChange={(checked) => setDontShow(checked === true)} />
          <label htmlFor="long-file-dont-show" className="cursor-pointer text-sm">
            Don't show this again
          </label>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={cancel}>
            Cancel
          </Button>
          <Button onClick={confirm}>Continue transcription</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
