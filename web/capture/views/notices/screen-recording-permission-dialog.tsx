import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../../shell/kit';

export interface ScreenRecordingPermissionDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onOpenSettings: () => void;
}

/** A live recording that macOS refused for lack of the screen-recording permission: how to grant it. */
export function ScreenRecordingPermissionDialog({ isOpen, onClose, onOpenSettings }: ScreenRecordingPermissionDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Allow live recording</DialogTitle>
          <DialogDescription asChild>
            <div className="space-y-3">
              <p>To capture your computer's audio, macOS needs Screen Recording permission for Quellary.</p>
              <div>
                <p className="font-bold">How to enable it:</p>
                <ol className="list-decimal pl-5">
                  <li>Open System Settings → Privacy &amp; Security → Screen Recording</li>
                  <li>Turn on Quellary</li>
                  <li>Quit and reopen Quellary</li>
                </ol>
              </div>
              <p>
                <span className="font-bold">Already enabled but still not working?</span> In that same list, select
                Quellary and remove it with the “–” button, then add it again — and restart the app.
              </p>
              <p>A restart is required either way — macOS only applies the permission after the app reopens.</p>
            </div>
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button onClick={onOpenSettings}>Open System Settings</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
