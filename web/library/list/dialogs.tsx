// The two confirmations of the recordings list: deleting one recording, and deleting all of them.
import { ConfirmDialog } from '../../shell/kit';
import { deleteDialogName } from './groups';

export interface DeleteRecordingDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  filename: string;
}

export function DeleteRecordingDialog({ filename, ...props }: DeleteRecordingDialogProps) {
  return (
    <ConfirmDialog
      {...props}
      className="max-w-md"
      title="Delete recording?"
      description={`This will permanently delete "${deleteDialogName(filename)}"`}
      confirm="Delete"
    >
      <div className="text-sm text-muted-foreground">
        <p>This will permanently delete:</p>
        <ul className="mt-1 list-disc pl-5">
          <li>Audio file</li>
          <li>Transcript</li>
          <li>All translations</li>
        </ul>
        <p className="mt-2">This action cannot be undone.</p>
      </div>
    </ConfirmDialog>
  );
}

export interface DeleteAllRecordingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  recordingsCount: number;
}

export function DeleteAllRecordingsDialog({ recordingsCount, ...props }: DeleteAllRecordingsDialogProps) {
  return (
    <ConfirmDialog
      {...props}
      className="max-w-md"
      title="Delete all recordings?"
      description={`This will permanently delete ALL ${recordingsCount} recording${recordingsCount > 1 ? 's' : ''} (audio, transcripts, translations).`}
      confirm="Delete All"
    >
      <p className="text-sm text-muted-foreground">This action cannot be undone.</p>
    </ConfirmDialog>
  );
}
