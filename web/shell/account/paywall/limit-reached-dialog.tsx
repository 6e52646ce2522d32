import { LoaderCircle } from 'lucide-react';
import { useEffect, type MouseEvent, type ReactNode } from 'react';

import { STARTING_PRICE, TOP_UP_PRICE_LABELS } from '../../config';
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../kit';
import { ActivateFullPlanButton, useBalance } from '../balance';
import { trackFunnelEvent } from './funnel';
import { packHours, paywallOffer, paywallTexts, TOP_UP_PACKS, type LimitType, type PackSize } from './offers';
import { usePaywallActions } from './use-paywall-actions';

export interface LimitReachedDialogProps {
  isOpen: boolean;
  /** Called when the dialog asks to close, and after the full plan has been activated from it. */
  onClose: () => void;
  limitType: LimitType;
  /** The balance's plan, or "plover" when there is none. */
  userPlan: string;
  /** The operation needs more than is left, rather than nothing being left. */
  isInsufficient?: boolean;
}

const UPGRADE_PAGE = '/upgrade?from=desktop_limit';
const WALL = 'limit_reached';

/** The paywall of a used-up allowance: what happened, the one next step that fits, and the funnel events. */
export function LimitReachedDialog({ isOpen, onClose, limitType, userPlan, isInsufficient = false }: LimitReachedDialogProps) {
  const { balance } = useBalance();
  const actions = usePaywallActions({ wall: WALL, fields: { limitType, userPlan }, userPlan, upgradePage: UPGRADE_PAGE });
  const { pendingSize, report, upgrade, restart } = actions;

  useEffect(() => {
    if (!isOpen) return;
    restart();
    trackFunnelEvent('paywall_shown', { wall: WALL, limitType, userPlan, isInsufficient: Boolean(isInsufficient) });
  }, [isOpen, limitType, userPlan, isInsufficient]);

  const onOpenChange = (open: boolean) => {
    if (!open && !actions.acted()) report('closed');
    onClose();
  };

  const topUp = (event: MouseEvent, size: PackSize) => {
    console.log('🔵 Top-up button clicked:', size, 'Plan:', userPlan);
    return actions.topUp(event, size);
  };

  const situation = { limitType, userPlan, isInsufficient, balance };
  const { title, description } = paywallTexts(situation);
  const offer = paywallOffer(situation);

  let footer: ReactNode = null;
  if (offer === 'activate') {
    footer = (
      <ActivateFullPlanButton
        onSwitched={() => {
          report('switch');
          onClose();
        }}
      />
    );
  } else if (offer === 'upgrade-plan') {
    footer = <Button onClick={upgrade}>Upgrade plan</Button>;
  } else if (offer === 'free-trial') {
    footer = <Button onClick={upgrade}>Get free trial</Button>;
  } else if (offer === 'upgrade-from') {
    footer = <Button onClick={upgrade}>Upgrade from {STARTING_PRICE}</Button>;
  }

  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription className="whitespace-pre-line text-left">{description}</DialogDescription>
        </DialogHeader>
        {offer === 'topup' && (
          <div className="space-y-2">
            <p className="text-sm text-muted-foreground">Top up your balance now:</p>
            <div className="flex flex-col gap-2">
              {TOP_UP_PACKS.map((pack) => (
                <Button
                  key={pack.size}
                  variant="outline"
                  className="h-auto w-full justify-between px-4 py-3"
                  disabled={pendingSize !== null}
                  onClick={(event) => void topUp(event, pack.size)}
                >
                  {pendingSize === pack.size ? (
                    <LoaderCircle className="mx-auto h-4 w-4 animate-spin" aria-label="Opening checkout" />
                  ) : (
                    <>
                      <span className="text-lg font-semibold">{TOP_UP_PRICE_LABELS[pack.size]}</span>
                      <span className="flex flex-col items-end">
                        <span className="font-semibold">+{packHours(pack, userPlan)} hours</span>
                        <span className="text-xs text-muted-foreground">+{pack.credits} AI credits</span>
                      </span>
                    </>
                  )}
                </Button>
              ))}
            </div>
          </div>
        )}
        {footer && <DialogFooter>{footer}</DialogFooter>}
      </DialogContent>
    </Dialog>
  );
}
