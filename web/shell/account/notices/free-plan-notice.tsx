import { useEffect, useState } from 'react';

import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../kit';
import { accountHoldTexts, useBalance } from '../balance';

export const FREE_PLAN_NOTICE_DELAY_MS = 2_500;
const KEY_PREFIX = 'free_plan_notice:';

function stored(key: string): boolean {
  try {
    return localStorage.getItem(key) !== null;
  } catch {
    return false;
  }
}

/**
 * Tells the user, once per hold, that the free allowance is on hold. It waits until the announcement step is
 * out of the way (`ready`), then a moment more.
 */
export function FreePlanNotice({ ready }: { ready: boolean }) {
  const { balance } = useBalance();
  const [open, setOpen] = useState(false);
  const freePlanAt = balance?.free_plan_at;
  const key = freePlanAt ? KEY_PREFIX + freePlanAt : null;

  useEffect(() => {
    if (!ready || key === null || stored(key)) return;
    const timer = setTimeout(() => setOpen(true), FREE_PLAN_NOTICE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ready, key]);

  if (key === null) return null;

  const close = () => {
    setOpen(false);
    try {
      localStorage.setItem(key, '1');
    } catch {
      // Then the notice comes again with the next dashboard.
    }
  };
  const { title, description } = accountHoldTexts(balance?.free_hold_reason);

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription className="text-left">{description}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button onClick={close}>Got it</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
