import { Avatar, AvatarFallback } from '../../kit/avatar';

export interface UserMenuProps {
  /** Only the e-mail address is shown. */
  user: { email?: string | null | undefined; name?: string | null | undefined; image?: string | null | undefined };
  side?: 'top' | 'bottom';
  plan?: string;
  onDropdownOpenChange?: (open: boolean) => void;
  onFeedbackClick?: () => void;
  onSupportClick?: () => void;
}

const PLAN_LABELS: Record<string, string> = { wren: 'Wren', kite: 'Kite', heron: 'Heron' };

/** The account row at the foot of the sidebar (placeholder until the menu lands): the row, without its menu. */
export function UserMenu({ user, plan = 'plover' }: UserMenuProps) {
  const email = user.email ?? '';
  const label = Object.hasOwn(PLAN_LABELS, plan) ? PLAN_LABELS[plan] : 'Plover';
  return (
    <div data-view="user-menu" className="-m-2 flex items-center gap-3 rounded-lg p-2">
      <Avatar className="h-9 w-9">
        <AvatarFallback className="bg-primary/10 font-semibold text-primary">{email.charAt(0).toUpperCase() || 'U'}</AvatarFallback>
      </Avatar>
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">{email}</p>
        <p className="text-xs text-muted-foreground">{label}</p>
      </div>
    </div>
  );
}
