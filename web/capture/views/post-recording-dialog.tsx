import { Button, Checkbox, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit';
import { formatElapsed } from './recorder/elapsed';

export interface PostRecordingDialogProps {
  isOpen: boolean;
  durationSeconds: number;
  sizeMb: number;
  dontShowAgain: boolean;
  onDontShowAgainChange: (ticked: boolean) => void;
  onSaveLocally: () => void;
  onStartTranscription: () => void;
  /** The panel's close cross: counts as "Save locally", with nothing stored. */
  onClose: () => void;
}

/** After a system recording: keep it unsent, or transcribe it now. Only its buttons and its cross close it. */
export function PostRecordingDialog({
  isOpen,
  durationSeconds,
  sizeMb,
  dontShowAgain,
  onDontShowAgainChange,
  onSaveLocally,
  onStartTranscription,
  onClose,
}: PostRecordingDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-md"
        onInteractOutside={(event) => event.preventDefault()}
        onEscapeKeyDown={(event) => event.preventDefault()}
      >
        <DialogHeader>
          <DialogTitle>Recording complete</DialogTitle>
          <DialogDescription>{`${formatElapsed(durationSeconds)} (${sizeMb.toFixed(1)} MB)`}</DialogDescription>
        </DialogHeader>
        <div className="flex items-center gap-2">
          <Checkbox
            id="post-recording-dont-show"
            checked={dontShowAgain}
            onCheckedChange={(checked) => onDontShowAgainChange(checked === true)}
          />
          <label htmlFor="post-recording-dont-show" className="cursor-pointer text-sm">
            Don't show this again
          </label>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onSaveLocally}>
            Save locally
          </Button>
          <Button onClick={onStartTranscription}>Start transcription</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
