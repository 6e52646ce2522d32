import { useState, type ReactNode } from 'react';

import { Card, CardContent, CardHeader, CardTitle } from '../../shell/kit/card';
import { cn } from '../../shell/kit/cn';

export interface SectionCardTab {
  id: string;
  label: string;
  content: ReactNode;
}

export interface SectionCardProps {
  variant?: 'default' | 'with-header' | 'with-tabs';
  title?: string;
  subtitle?: string;
  action?: ReactNode;
  children?: ReactNode;
  tabs?: SectionCardTab[];
  className?: string;
  contentClassName?: string;
  /** Background of the header row: of the "with-header" variant, and laid over the tab strip of "with-tabs". */
  headerColor?: string;
}

// Padding of a card body: less at the top in a short window.
const BODY = 'p-6 [@media(max-height:699px)]:pt-3';

/** The frame of the dashboard's cards: a plain card, a card with a header row, or a card of tabs. */
export function SectionCard({
  variant = 'default',
  title,
  subtitle,
  action,
  children,
  tabs = [],
  className = '',
  contentClassName = '',
  headerColor,
}: SectionCardProps) {
  // Set once: the tab strip alone changes it.
  const [openTab, setOpenTab] = useState(() => tabs[0]?.id ?? '');

  if (variant === 'with-tabs' && tabs.length > 0) {
    const open = tabs.find((tab) => tab.id === openTab);
    return (
      <Card className={cn('flex max-h-full flex-col overflow-hidden border-0', className)}>
        <div role="tablist" className="flex h-8 shrink-0 md:h-10">
          {tabs.map((tab) => {
            const selected = tab.id === openTab;
            return (
              <button
                key={tab.id}
                type="button"
                role="tab"
                aria-selected={selected}
                onClick={() => setOpenTab(tab.id)}
                className={cn(
                  'relative flex-1 bg-muted px-4 text-left text-sm transition-colors @3xl:pl-6',
                  selected ? 'font-medium text-foreground' : 'text-muted-foreground brightness-75 hover:text-foreground',
                )}
              >
                {/* The header colour tints each tab over its own background, which the dimming of a closed tab
                    darkens with it. */}
                {headerColor && <span aria-hidden="true" data-header-color="" className={cn('pointer-events-none absolute inset-0', headerColor)} />}
                <span className="relative">{tab.label}</span>
              </button>
            );
          })}
        </div>
        <div role="tabpanel" className={cn('min-h-0 flex-1 overflow-hidden', BODY, contentClassName)}>
          {open?.content}
        </div>
      </Card>
    );
  }

  if (variant === 'with-header') {
    return (
      <Card className={cn('flex max-h-full flex-col overflow-hidden border-0', className)}>
        <div className={cn('flex h-10 shrink-0 items-center justify-between px-6', headerColor ?? 'bg-muted-foreground/20')}>
          <h2 className="text-sm font-medium text-foreground">{title}</h2>
          {action}
        </div>
        <div className={cn('hide-scrollbar min-h-0 flex-1 overflow-y-auto', BODY, contentClassName)}>
          {subtitle && <p className="mb-4 text-sm text-muted-foreground">{subtitle}</p>}
          {children}
        </div>
      </Card>
    );
  }

  const hasHeader = title !== undefined || subtitle !== undefined || action !== undefined;
  return (
    <Card className={cn('border-0', className)}>
      {hasHeader && (
        <CardHeader>
          <div className="flex items-start justify-between gap-4">
            <div>
              {title !== undefined && <CardTitle className="text-xl font-semibold">{title}</CardTitle>}
              {subtitle !== undefined && <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>}
            </div>
            {action}
          </div>
        </CardHeader>
      )}
      {children !== undefined && <CardContent className={contentClassName}>{children}</CardContent>}
    </Card>
  );
}
