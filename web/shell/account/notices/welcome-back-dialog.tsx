import { useEffect, useState, type MouseEvent } from 'react';

import { SERVICE_ORIGIN } from '../../config';
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../kit';
import { apiFetch } from '../../session';
import { useBalance } from '../balance';
import { openInBrowser } from '../external-link';

/** For a user who signed up again after deleting an earlier account: the allowance returns at the next reset. */
export function WelcomeBackDialog() {
  const { balance } = useBalance();
  const [open, setOpen] = useState(false);

  // Every new balance that still reports the dialog unseen opens it again (a failed PATCH, say).
  useEffect(() => {
    if (balance?.is_returning_user === true && balance.plan === 'plover' && balance.welcome_back_shown !== true) setOpen(true);
  }, [balance]);

  const close = () => {
    setOpen(false);
    apiFetch('/api/user/welcome-back-seen', { method: 'PATCH' }).catch(() => {});
  };

  const viewPlans = (event: MouseEvent) => {
    event.stopPropagation();
    close();
    openInBrowser(`${SERVICE_ORIGIN}/upgrade?from=desktop_welcome_back`);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Welcome back to Quellary!</DialogTitle>
          <DialogDescription>
            Your previous account was deleted. Your free limits (1 hour + 25 AI credits) will be restored at the next monthly reset.
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-2 text-sm text-muted-foreground">
          <p>Subscribe now to start transcribing immediately and get:</p>
          <ul className="list-inside list-disc space-y-1">
            <li>20 hours of transcription per month</li>
            <li>Up to 1500 AI credits per month</li>
            <li>Heron transcription quality</li>
          </ul>
        </div>
        <DialogFooter className="flex-col gap-2 sm:flex-row">
          <Button variant="outline" onClick={close}>
            Maybe Later
          </Button>
          <Button onClick={viewPlans}>View Plans</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
