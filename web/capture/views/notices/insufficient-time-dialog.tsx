// The paywall of a recording or file that needs more transcription time than the account has left: the
// shortfall in words that fit the plan and trial state, and the offer that fits (a top-up pack, the full plan
// now instead of the trial, a free trial or the upgrade page), with its funnel events.
import { LoaderCircle } from 'lucide-react';
import { useEffect } from 'react';

import { STARTING_PRICE, TOP_UP_PRICE_LABELS } from '../../../shell/config';
import { ActivateFullPlanButton, useBalance } from '../../../shell/account/balance';
import { packHours, TOP_UP_PACKS, trackFunnelEvent, usePaywallActions } from '../../../shell/account/paywall';
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../../shell/kit';
import { fileMinutesOf, shortfallContent } from './insufficient-time-texts';

export interface InsufficientTimeDialogProps {
  isOpen: boolean;
  /** The dialog asks to close; also after the full plan was activated from it. */
  onClose: () => void;
  /** Minutes; 0 or less when unknown. */
  fileDuration: number;
  /** Minutes. */
  remainingTime: number;
  /** The balance's plan, or "plover" while there is none. */
  userPlan: string;
  /** Empty for none. */
  fileName: string;
}

const WALL = 'insufficient_time';
export const UPGRADE_PAGE = '/upgrade?from=desktop_paywall';
const startingPrice = STARTING_PRICE.replace(/\/mo$/, '');

export function InsufficientTimeDialog({ isOpen, onClose, fileDuration, remainingTime, userPlan, fileName }: InsufficientTimeDialogProps) {
  const { balance } = useBalance();
  const actions = usePaywallActions({
    wall: WALL,
    fields: { userPlan, ...(fileName ? { fileName } : {}) },
    userPlan,
    upgradePage: UPGRADE_PAGE,
  });
  const { pendingSize, report, topUp, upgrade, restart } = actions;

  useEffect(() => {
    if (!isOpen) return;
    restart();
    trackFunnelEvent('paywall_shown', {
      wall: WALL,
      userPlan,
      remainingTime,
      ...(fileDuration > 0 ? { fileMinutes: fileMinutesOf(fileDuration) } : {}),
      ...(fileName ? { fileName } : {}),
    });
  }, [isOpen, userPlan, remainingTime, fileDuration, fileName]);

  const dismiss = () => {
    if (!actions.acted()) report('closed');
    onClose();
  };

  const content = shortfallContent({ fileDuration, remainingTime, userPlan, balance }, startingPrice);
  const { footer } = content;

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && dismiss()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{content.title}</DialogTitle>
          <DialogDescription className="whitespace-pre-line">{content.body}</DialogDescription>
        </DialogHeader>
        {content.topUps && (
          <div className="grid gap-2" data-top-ups="">
            <p className="text-sm font-medium">Top up your balance now:</p>
            {TOP_UP_PACKS.map((pack) => (
              <Button
                key={pack.size}
                variant="outline"
                className="h-auto w-full justify-between py-2"
                disabled={pendingSize !== null}
                onClick={(event) => void topUp(event, pack.size)}
              >
                {pendingSize === pack.size ? (
                  <LoaderCircle aria-label="Opening checkout" className="mx-auto h-4 w-4 animate-spin" />
                ) : (
                  <>
                    <span className="font-semibold">{TOP_UP_PRICE_LABELS[pack.size]}</span>
                    <span className="flex flex-col items-end">
                      <span>+{packHours(pack, userPlan)} hours</span>
                      <span className="text-xs text-muted-foreground">+{pack.credits} AI credits</span>
                    </span>
                  </>
                )}
              </Button>
            ))}
          </div>
        )}
        {footer.kind !== 'none' && (
          <DialogFooter>
            {footer.kind === 'activate' ? (
              <ActivateFullPlanButton
                onSwitched={() => {
                  report('switch');
                  onClose();
                }}
              >
                {footer.label ?? undefined}
              </ActivateFullPlanButton>
            ) : (
              <Button onClick={upgrade}>{footer.label}</Button>
            )}
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}
