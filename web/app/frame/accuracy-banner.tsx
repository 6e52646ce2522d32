import { invoke } from '../../platform';
import { analytics } from '../../shell/reporting/analytics';
import { SERVICE_ORIGIN } from '../../shell/config';

function openUpgradePage(): void {
  analytics.capture('upgrade_clicked', { source: 'accuracy_banner' });
  invoke('open_in_browser', { url: `${SERVICE_ORIGIN}/upgrade?from=desktop_accuracy_banner` }).catch((reason: unknown) => {
    console.error('The browser could not be opened:', reason);
  });
}

const LINE =
  'flex h-3 shrink-0 items-center justify-center text-center text-[10px] text-muted-foreground/60 lg:h-5 [@media(min-height:750px)]:text-[11px] [@media(min-width:1024px)_and_(min-height:750px)]:h-7 [@media(min-width:1280px)_and_(min-height:750px)]:h-9';

/** The plan note under the dashboard's cards, with the upgrade link for every plan but heron. */
export function AccuracyBanner({ plan }: { plan: string }) {
  if (plan.toLowerCase() === 'heron') return <p className={LINE}>You are using a Heron high-precision model.</p>;
  return (
    <p className={LINE}>
      <span>
        Your plan&apos;s model may sometimes produce false matches. For higher accuracy, choose our{' '}
        <button type="button" className="underline transition-colors hover:text-primary" onClick={openUpgradePage}>
          Heron
        </button>{' '}
        plan.
      </span>
    </p>
  );
}

/** Keeps the banner's place while the first balance is still loading. */
export function BannerSpacer() {
  return <div className="h-3 shrink-0 md:h-5 lg:h-7 xl:h-9" aria-hidden="true" />;
}
