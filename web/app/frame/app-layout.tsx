import type { ReactNode } from 'react';

import { BalanceProvider, planOf, useBalance } from '../../shell/account/balance';
import { BonusNotifier } from '../../shell/account/bonus/bonus-notifier';
import { DashboardTabProvider } from './dashboard-tab';
import type { LayoutUser } from './layout-user';
import { SidebarContainer } from './sidebar';

// The top and side padding of the content by window size; below 1024 px the aside covers the content's left
// edge (the main window cannot be made that narrow).
const MAIN_PADDING = [
  'px-1 pt-0',
  '[@media(min-width:1024px)_and_(max-height:749px)]:px-4 [@media(min-width:1024px)_and_(max-height:749px)]:pt-2',
  '[@media(min-width:1024px)_and_(max-width:1279px)_and_(min-height:750px)]:px-6',
  '[@media(min-width:1280px)_and_(min-height:750px)]:px-8 [@media(min-width:1280px)_and_(min-height:750px)]:pt-2',
].join(' ');

function LayoutBody({ user, children }: { user: LayoutUser; children: ReactNode }) {
  const { balance } = useBalance();
  const plan = planOf(balance);
  return (
    <DashboardTabProvider>
      <div className="flex h-full overflow-hidden">
        <SidebarContainer user={user} plan={plan} />
        <div className="flex min-w-0 flex-1 flex-col overflow-hidden lg:pl-[190px] xl:pl-[270px]">
          <main className={`h-full overflow-y-auto pb-0 ${MAIN_PADDING}`}>{children}</main>
        </div>
      </div>
    </DashboardTabProvider>
  );
}

/** The frame of the signed-in screen: the balance for everything inside, the sidebar and the content beside it. */
export function AppLayout({ user, children }: { user: LayoutUser; children: ReactNode }) {
  return (
    <BalanceProvider>
      <BonusNotifier />
      <LayoutBody user={user}>{children}</LayoutBody>
    </BalanceProvider>
  );
}
