import { useRef, useState, type MouseEvent } from 'react';

import { SERVICE_ORIGIN } from '../../config';
import { openInBrowser } from '../external-link';
import { startTopUpCheckout } from './checkout';
import { trackFunnelEvent } from './funnel';
import type { PackSize } from './offers';

export interface PaywallActions {
  /** The pack whose checkout is being opened, or null. */
  pendingSize: PackSize | null;
  /** Call when the paywall is shown: from then on, closing it counts as its only action until another is taken. */
  restart: () => void;
  /** Whether anything but closing has been reported since the last `restart`. */
  acted: () => boolean;
  /** Reports an action of the paywall to the funnel. */
  report: (action: string, extra?: Record<string, unknown>) => void;
  /** Opens the checkout of a top-up pack. */
  topUp: (event: MouseEvent, size: PackSize) => Promise<void>;
  /** Opens the upgrade page in the browser. */
  upgrade: (event: MouseEvent) => void;
}

/**
 * What a paywall dialog does besides showing its texts: its funnel actions, reported with `fields` after the
 * wall and the action, and its top-up and upgrade buttons.
 */
export function usePaywallActions({
  wall,
  fields,
  userPlan,
  upgradePage,
}: {
  wall: string;
  fields: Record<string, unknown>;
  userPlan: string;
  /** The service's upgrade page, with the query that tells which wall sent the user. */
  upgradePage: string;
}): PaywallActions {
  const [pendingSize, setPendingSize] = useState<PackSize | null>(null);
  const acted = useRef(false);

  const report = (action: string, extra: Record<string, unknown> = {}) => {
    if (action !== 'closed') acted.current = true;
    trackFunnelEvent('paywall_action', { wall, action, ...fields, ...extra });
  };

  const topUp = async (event: MouseEvent, size: PackSize) => {
    event.preventDefault();
    event.stopPropagation();
    report('topup', { size });
    setPendingSize(size);
    try {
      await startTopUpCheckout(userPlan, size);
    } finally {
      setPendingSize(null);
    }
  };

  const upgrade = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    report('upgrade');
    openInBrowser(SERVICE_ORIGIN + upgradePage);
  };

  return {
    pendingSize,
    restart: () => {
      acted.current = false;
    },
    acted: () => acted.current,
    report,
    topUp,
    upgrade,
  };
}
