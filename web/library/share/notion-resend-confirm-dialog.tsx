import { Button } from '../../shell/kit/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit/dialog';

export interface NotionResendConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
}

/** Asks before a transcript that went to Notion already is sent once more, which makes a second page. */
export function NotionResendConfirmDialog({ isOpen, onClose, onConfirm }: NotionResendConfirmDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Send to Notion again?</DialogTitle>
          <DialogDescription asChild>
            <div className="space-y-2">
              <p>You already sent this transcript to Notion.</p>
              <p>Sending again will create a new page.</p>
            </div>
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={onConfirm}>Send Again</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
