import { AlertCircle } from 'lucide-react';

import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../../shell/kit';

export interface FileTooLargeDialogProps {
  isOpen: boolean;
  onClose: () => void;
  /** The refused file's size in GB. */
  fileSize: number;
}

/** A picked or dropped file above the desktop size limit. */
export function FileTooLargeDialog({ isOpen, onClose, fileSize }: FileTooLargeDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <AlertCircle aria-hidden="true" className="h-5 w-5 text-destructive" />
            File too large
          </DialogTitle>
          <DialogDescription asChild>
            <div className="space-y-3">
              <p>This file is {fileSize.toFixed(1)} GB, which exceeds our maximum file size limit.</p>
              <div>
                <p className="font-bold">Supported file sizes:</p>
                <ul className="list-disc pl-5">
                  <li>Web app: up to 1 GB</li>
                  <li>Desktop app: up to 50 GB</li>
                </ul>
              </div>
              <p>Please use a smaller file or split your audio/video into smaller segments.</p>
            </div>
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => onClose()}>
            Close
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
