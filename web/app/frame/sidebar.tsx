import { useState } from 'react';

import { BalanceCard } from '../../shell/account/balance';
import { FeedbackDialog } from '../../shell/account/forms/feedback-dialog';
import { SupportDialog } from '../../shell/account/forms/support-dialog';
import { UserMenu } from '../../shell/account/menu/user-menu';
import { Button } from '../../shell/kit/button';
import { cn } from '../../shell/kit/cn';
import { Icons } from '../../shell/kit/icons';
import { ScrollArea } from '../../shell/kit/scroll-area';
import { useDashboardTab } from './dashboard-tab';
import type { LayoutUser } from './layout-user';
import { PlanButton } from './plan-button';
import { SIDEBAR_SECTIONS } from './sidebar-sections';

export interface SidebarProps {
  user?: LayoutUser;
  plan: string;
  isUserDropdownOpen: boolean;
  onUserDropdownOpenChange: (open: boolean) => void;
  onFeedbackClick: () => void;
  onSupportClick: () => void;
}

/** The sidebar: brand, the capture navigation, the plan button, the balance and the account row. */
export function Sidebar({
  user,
  plan,
  isUserDropdownOpen,
  onUserDropdownOpenChange,
  onFeedbackClick,
  onSupportClick,
}: SidebarProps) {
  const { activeTab, setActiveTab } = useDashboardTab();

  return (
    <div className="relative flex h-full flex-col bg-muted pt-[0.6em]">
      {isUserDropdownOpen && (
        <div className="pointer-events-none absolute inset-0 z-10 bg-background/80 backdrop-blur-[0.8px]" aria-hidden="true" />
      )}
      <div className="mt-2 flex h-16 shrink-0 items-center px-6 [@media(min-height:750px)]:mt-3">
        <button type="button" className="flex items-center gap-2" onClick={() => setActiveTab('upload')}>
          <Icons.logo className="h-10 w-10 translate-y-px text-accent" aria-hidden="true" />
          <span className="hidden text-xl font-bold xl:inline">Quellary</span>
        </button>
      </div>
      <ScrollArea className="min-h-0 flex-1">
        <nav className="space-y-6 px-3 py-4">
          {SIDEBAR_SECTIONS.map((section) => (
            <div key={section.title}>
              <h2 className="mb-4 px-[0.55rem] text-[13px] font-semibold text-muted-foreground xl:pl-3">{section.title}</h2>
              <div className="space-y-2">
                {section.items.map(({ title, shortTitle, tabId, icon: Icon }) => (
                  <Button
                    key={tabId}
                    variant="outline"
                    size="sm"
                    aria-current={tabId === activeTab ? 'page' : undefined}
                    className={cn(
                      'h-auto w-full items-start justify-start border-transparent px-2 py-2 hover:border-foreground xl:px-3',
                      tabId === activeTab && 'bg-primary/10',
                    )}
                    onClick={() => {
                      if (tabId !== activeTab) setActiveTab(tabId);
                    }}
                  >
                    <span className="mr-2 flex-1 text-left text-sm">
                      {shortTitle ? (
                        <>
                          <span className="xl:hidden">{shortTitle}</span>
                          <span className="hidden xl:inline">{title}</span>
                        </>
                      ) : (
                        title
                      )}
                    </span>
                    <Icon className="mt-0.5 h-4 w-4 shrink-0 text-magenta" aria-hidden="true" />
                  </Button>
                ))}
              </div>
            </div>
          ))}
        </nav>
      </ScrollArea>
      <PlanButton plan={plan} />
      {user && (
        <div className="mb-1 space-y-3 p-4 [@media(min-height:750px)]:mb-3">
          <BalanceCard />
          <UserMenu
            user={user}
            side="top"
            plan={plan}
            onDropdownOpenChange={onUserDropdownOpenChange}
            onFeedbackClick={onFeedbackClick}
            onSupportClick={onSupportClick}
          />
        </div>
      )}
    </div>
  );
}

/** The fixed aside with the sidebar, and the feedback and support dialogs that its account menu opens. */
export function SidebarContainer({ user, plan }: { user: LayoutUser; plan: string }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const [supportOpen, setSupportOpen] = useState(false);

  return (
    <>
      <aside className="fixed inset-y-0 left-0 z-30 w-[190px] bg-background xl:w-[270px]">
        <Sidebar
          user={user}
          plan={plan}
          isUserDropdownOpen={menuOpen}
          onUserDropdownOpenChange={setMenuOpen}
          onFeedbackClick={() => setFeedbackOpen(true)}
          onSupportClick={() => setSupportOpen(true)}
        />
      </aside>
      <FeedbackDialog isOpen={feedbackOpen} onClose={() => setFeedbackOpen(false)} />
      <SupportDialog isOpen={supportOpen} onClose={() => setSupportOpen(false)} />
    </>
  );
}
