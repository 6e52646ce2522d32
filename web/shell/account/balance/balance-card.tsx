import { Clock, Sparkles } from 'lucide-react';
import { useEffect, type ComponentType, type ReactNode } from 'react';

import { Card, CardContent } from '../../kit/card';
import { cn } from '../../kit/cn';
import { accountHoldTexts, formatCredits, formatTimeLeft } from './balance-texts';
import { useBalance } from './balance-provider';

function Row({ icon: Icon, label, labelClass, value }: {
  icon: ComponentType<{ className?: string }>;
  label: string;
  labelClass?: string;
  value: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-2 text-xs">
      <span className={cn('flex shrink-0 items-center whitespace-nowrap font-medium text-muted-foreground', labelClass)}>
        <Icon className="mr-2 h-3.5 w-3.5" />
        {label}
      </span>
      {/* A long amount (minutes may carry a fraction) wraps on its own side, leaving the label on one line. */}
      <span className="min-w-0 text-right font-bold text-foreground">{value}</span>
    </div>
  );
}

const amount = (value: unknown): number => (typeof value === 'number' ? value : 0);

/**
 * A time text that wraps only between its hours and its minutes: a number keeps its unit on its line, although
 * the thin space between them is a place where lines may break.
 */
function TimeLeft({ text }: { text: string }) {
  const parts = text.split(' ');
  return (
    <>
      {parts.map((part, index) => (
        <span key={index}>
          {index > 0 ? ' ' : ''}
          <span className="whitespace-nowrap">{part}</span>
        </span>
      ))}
    </>
  );
}

/** The sidebar's card of the time and AI credits left; it asks for a fresh balance each time it mounts. */
export function BalanceCard({ className = '' }: { className?: string }) {
  const { balance, loading, refreshBalance } = useBalance();
  useEffect(() => {
    void refreshBalance();
  }, [refreshBalance]);

  const known = !loading && balance !== null;
  const trial = Boolean(balance?.trial_ends_at) || Boolean(balance?.trial_unpaid);
  const hold = known && Boolean(balance?.free_plan_at);
  const marker = hold ? (
    <span className="ml-0.5 cursor-help text-accent" title={accountHoldTexts(balance?.free_hold_reason).tooltip}>
      *
    </span>
  ) : null;

  return (
    <Card className={cn('bg-muted border-0 pr-1', className)}>
      <CardContent className="space-y-2.5 p-3">
        <Row
          icon={Clock}
          label={trial ? 'Trial time' : 'Time left'}
          {...(trial ? { labelClass: 'text-accent' } : {})}
          value={
            known ? (
              <>
                <TimeLeft text={formatTimeLeft(amount(balance?.transcription_minutes_remaining))} />
                {marker}
              </>
            ) : (
              '...'
            )
          }
        />
        <Row
          icon={Sparkles}
          label="AI Credits"
          value={
            known ? (
              <>
                {formatCredits(amount(balance?.ai_credits_remaining))}
                {marker}
              </>
            ) : (
              '...'
            )
          }
        />
      </CardContent>
    </Card>
  );
}
