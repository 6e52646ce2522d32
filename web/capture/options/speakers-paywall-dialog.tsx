// Speaker detection comes with the two larger plans; under any other plan its check box opens this instead.
import { useEffect, useRef } from 'react';

import { SERVICE_ORIGIN } from '../../shell/config';
import { useBalance } from '../../shell/account/balance';
import { openInBrowser } from '../../shell/account/external-link';
import { trackFunnelEvent } from '../../shell/account/paywall';
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit';

export interface SpeakersPaywallDialogProps {
  isOpen: boolean;
  onClose: () => void;
  userPlan: string;
}

const WALL = 'speakers';
export const SPEAKERS_UPGRADE_PAGE = '/upgrade?from=desktop_speakers';

const TEXTS = {
  offer: {
    title: 'Try speaker detection free for 7 days',
    body: "Speaker detection isn't available on Plover. It's available on the Kite plan, and you can try it free for 7 days.",
    button: 'Get free trial',
  },
  plain: {
    title: 'Upgrade to use speaker detection',
    body: 'Speaker detection is only available on Kite and Heron plans',
    button: 'Upgrade plan',
  },
} as const;

export function SpeakersPaywallDialog({ isOpen, onClose, userPlan }: SpeakersPaywallDialogProps) {
  const { balance } = useBalance();
  const trialOffer = userPlan === 'plover' && balance?.trial_eligible === true;
  // Whether the upgrade was asked for since the dialog opened.
  const acted = useRef(false);

  useEffect(() => {
    if (!isOpen) return;
    acted.current = false;
    trackFunnelEvent('paywall_shown', { wall: WALL, userPlan, trialOffer });
    // Shown again only for a new opening or another plan, not when the trial offer's state settles.
  }, [isOpen, userPlan]);

  const texts = trialOffer ? TEXTS.offer : TEXTS.plain;

  const upgrade = () => {
    acted.current = true;
    trackFunnelEvent('paywall_action', { wall: WALL, action: 'upgrade', userPlan, trialOffer });
    openInBrowser(SERVICE_ORIGIN + SPEAKERS_UPGRADE_PAGE);
  };

  const dismiss = () => {
    if (!acted.current) trackFunnelEvent('paywall_action', { wall: WALL, action: 'closed', userPlan, trialOffer });
    onClose();
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && dismiss()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
          <DialogDescription>{texts.body}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button onClick={upgrade}>{texts.button}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
