import { Sparkles } from 'lucide-react';

import { ActivateFullPlanButton, useBalance } from '../../shell/account/balance';
import { openExternalLink } from '../../shell/account/external-link';
import { Button } from '../../shell/kit/button';
import { STARTING_PRICE } from '../../shell/config';

// Small, as wide as the block, label left and icon right, on the accent colour without a border.
const PLAN_BUTTON =
  'w-full justify-between border-0 bg-accent text-accent-foreground hover:bg-accent/90 hover:text-accent-foreground hover:brightness-100';

/** The sidebar's one plan button: activate a running trial, or upgrade a plover or wren plan; else nothing. */
export function PlanButton({ plan }: { plan: string }) {
  const { balance } = useBalance();
  const trialRunning = Boolean(balance?.trial_ends_at) && plan !== 'plover';

  let button = null;
  if (trialRunning) {
    button = (
      <ActivateFullPlanButton size="sm" className={PLAN_BUTTON}>
        <span>
          Activate<span className="hidden xl:inline"> full plan now</span>
        </span>
        <Sparkles className="h-4 w-4" aria-hidden="true" />
      </ActivateFullPlanButton>
    );
  } else if (plan === 'plover' || plan === 'wren') {
    button = (
      <Button size="sm" className={PLAN_BUTTON} onClick={() => openExternalLink('/upgrade?from=desktop_sidebar')}>
        <span>
          Upgrade
          <span className="hidden xl:inline">{plan === 'plover' ? ` from ${STARTING_PRICE}` : ' your plan'}</span>
        </span>
        <Sparkles className="h-4 w-4" aria-hidden="true" />
      </Button>
    );
  }
  return <div className="px-3 xl:px-5">{button}</div>;
}
