// The two questions a translation may ask before it runs.
import type { ReactNode } from 'react';

import { Button } from '../../shell/kit/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit/dialog';

export interface ConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
}

function ConfirmDialog({
  isOpen,
  onClose,
  onConfirm,
  title,
  description,
  confirm,
}: ConfirmDialogProps & { title: string; description: ReactNode; confirm: string }) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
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

/** Asked when the target language has a translation already. */
export function RetranslateConfirmDialog(props: ConfirmDialogProps) {
  return (
    <ConfirmDialog
      {...props}
      title="Re-translate this language?"
      description="A translation for this language already exists. Do you want to translate it again? A new translation will be made and replace the existing one."
      confirm="Re-translate"
    />
  );
}

/** Asked when the transcript is already in the target language. */
export function SameLanguageConfirmDialog({ languageName, ...props }: ConfirmDialogProps & { languageName: string }) {
  return (
    <ConfirmDialog
      {...props}
      title={`Translate to ${languageName} anyway?`}
      description={`This transcript is already marked as ${languageName}.`}
      confirm="Translate anyway"
    />
  );
}
