// The two confirmations of the recordings list: deleting one recording, and deleting all of them.
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit';
import { deleteDialogName } from './groups';

export interface DeleteRecordingDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  filename: string;
}

export function DeleteRecordingDialog({ isOpen, onClose, onConfirm, filename }: DeleteRecordingDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Delete recording?</DialogTitle>
          <DialogDescription>This will permanently delete "{deleteDialogName(filename)}"</DialogDescription>
        </DialogHeader>
        <div className="text-sm text-muted-foreground">
          <p>This will permanently delete:</p>
          <ul className="mt-1 list-disc pl-5">
            <li>Audio file</li>
            <li>Transcript</li>
            <li>All translations</li>
          </ul>
          <p className="mt-2">This action cannot be undone.</p>
        </div>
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
            Delete
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export interface DeleteAllRecordingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  recordingsCount: number;
}

export function DeleteAllRecordingsDialog({ isOpen, onClose, onConfirm, recordingsCount }: DeleteAllRecordingsDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Delete all recordings?</DialogTitle>
          <DialogDescription>
            This will permanently delete ALL {recordingsCount} recording{recordingsCount > 1 ? 's' : ''} (audio, transcripts, translations).
          </DialogDescription>
        </DialogHeader>
        <p className="text-sm text-muted-foreground">This action cannot be undone.</p>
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
            Delete All
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
