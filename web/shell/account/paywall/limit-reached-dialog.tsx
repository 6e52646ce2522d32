// Stand-in: the paywall's title for the situation and a close button; no offers, no checkout, no funnel events.
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../kit';

export type LimitType = 'transcription' | 'ai_credits';

export interface LimitReachedDialogProps {
  isOpen: boolean;
  onClose: () => void;
  limitType: LimitType;
  /** The balance's plan, or "plover" when there is none. */
  userPlan: string;
  /** The operation needs more than is left, rather than nothing being left. */
  isInsufficient?: boolean;
}

function titleOf(limitType: LimitType, isInsufficient: boolean): string {
  if (limitType === 'transcription') return isInsufficient ? 'Not enough transcription time' : 'Monthly limit reached';
  return isInsufficient ? 'Not enough AI credits' : 'AI credits exhausted';
}

export function LimitReachedDialog({ isOpen, onClose, limitType, userPlan, isInsufficient = false }: LimitReachedDialogProps) {
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-limit-type={limitType} data-user-plan={userPlan}>
        <DialogHeader>
          <DialogTitle>{titleOf(limitType, isInsufficient)}</DialogTitle>
          <DialogDescription>
            {limitType === 'transcription' ? 'Your transcription time has run out.' : 'Your AI credits have run out.'}
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Close
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
