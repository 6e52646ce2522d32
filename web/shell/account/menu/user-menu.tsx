import { ChevronDown, CircleQuestionMark, LogOut, MessageSquare, Settings, Share2, type LucideIcon } from 'lucide-react';
import { useState } from 'react';

import { Avatar, AvatarFallback, cn, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../kit';
import { analytics } from '../../reporting/analytics';
import { openExternalLink } from '../external-link';
import { planLabel } from './plan-label';
import { SignOutDialog } from './sign-out-dialog';
import { signOut } from './sign-out';

export interface UserMenuProps {
  /** Only the e-mail address is shown. */
  user: { email?: string | null | undefined; name?: string | null | undefined; image?: string | null | undefined };
  /** The side of the row on which the menu opens. */
  side?: 'top' | 'bottom';
  plan?: string;
  /** Told of every change of the menu's open state. */
  onDropdownOpenChange?: (open: boolean) => void;
  onFeedbackClick?: () => void;
  onSupportClick?: () => void;
}

interface EntryProps {
  icon: LucideIcon;
  label: string;
  destructive?: boolean;
  onSelect: (event: Event) => void;
}

function Entry({ icon: Icon, label, destructive = false, onSelect }: EntryProps) {
  return (
    <DropdownMenuItem
      className={cn('cursor-pointer gap-3 pl-4 xl:pl-6', destructive && 'text-destructive focus:text-destructive')}
      onSelect={onSelect}
    >
      <Icon className={cn('h-4 w-4', destructive ? 'text-destructive' : 'text-muted-foreground')} aria-hidden="true" />
      {label}
    </DropdownMenuItem>
  );
}

/** The account row of the sidebar and its menu: the service's pages, the two forms, and signing out. */
export function UserMenu({
  user,
  side = 'bottom',
  plan = 'plover',
  onDropdownOpenChange,
  onFeedbackClick,
  onSupportClick,
}: UserMenuProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);

  const changeMenu = (open: boolean) => {
    setMenuOpen(open);
    onDropdownOpenChange?.(open);
  };

  // The form entries close the menu themselves, so that the owner hears of it before it opens the form.
  const openForm = (event: Event, open: (() => void) | undefined) => {
    event.preventDefault();
    changeMenu(false);
    open?.();
  };

  const email = user.email ?? '';
  const { label, suffix, colour } = planLabel(plan);

  return (
    <>
      <DropdownMenu open={menuOpen} onOpenChange={changeMenu}>
        <DropdownMenuTrigger asChild>
          <div
            role="button"
            tabIndex={0}
            className="-m-2 flex cursor-pointer items-center gap-3 rounded-lg p-2 outline-none transition-colors hover:bg-muted/50"
          >
            <Avatar className="h-9 w-9">
              <AvatarFallback className="bg-primary/10 font-semibold text-primary">{email.charAt(0).toUpperCase() || 'U'}</AvatarFallback>
            </Avatar>
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-medium">{email}</p>
              <p className={cn('text-xs', colour)}>
                {label}
                {suffix && <span className="hidden xl:inline"> plan</span>}
              </p>
            </div>
            <ChevronDown className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
          </div>
        </DropdownMenuTrigger>
        <DropdownMenuContent
          side={side}
          align="start"
          sideOffset={0}
          alignOffset={-8}
          className="w-[190px] border-0 bg-muted shadow-none xl:w-[270px]"
        >
          <Entry icon={Settings} label="Settings" onSelect={() => openExternalLink('/dashboard/settings')} />
          <Entry
            icon={Share2}
            label="Shared & Referrals"
            onSelect={() => {
              analytics.capture('referrals_opened');
              openExternalLink('/dashboard/shared');
            }}
          />
          <Entry
            icon={CircleQuestionMark}
            label="How it works?"
            onSelect={() => openExternalLink('/docs/introduction/what-is-quellary')}
          />
          <Entry icon={MessageSquare} label="Leave Feedback" onSelect={(event) => openForm(event, onFeedbackClick)} />
          <Entry icon={CircleQuestionMark} label="Support" onSelect={(event) => openForm(event, onSupportClick)} />
          <Entry
            icon={LogOut}
            label="Sign out"
            destructive
            onSelect={(event) => {
              event.preventDefault();
              setConfirming(true);
            }}
          />
        </DropdownMenuContent>
      </DropdownMenu>
      <SignOutDialog isOpen={confirming} onClose={() => setConfirming(false)} onConfirm={() => signOut()} />
    </>
  );
}
