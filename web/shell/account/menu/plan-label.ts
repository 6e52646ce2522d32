/** How the account row names a plan; the paid plans add " plan" on wide windows. */
export interface PlanLabel {
  label: string;
  suffix: boolean;
  /** The theme colour of the label. */
  colour: 'text-muted-foreground' | 'text-accent' | 'text-magenta';
}

const PAID: Record<string, PlanLabel> = {
  wren: { label: 'Wren', suffix: true, colour: 'text-muted-foreground' },
  kite: { label: 'Kite', suffix: true, colour: 'text-accent' },
  heron: { label: 'Heron', suffix: true, colour: 'text-magenta' },
};

const FREE: PlanLabel = { label: 'Plover', suffix: false, colour: 'text-muted-foreground' };

export function planLabel(plan: string): PlanLabel {
  return Object.hasOwn(PAID, plan) ? (PAID[plan] ?? FREE) : FREE;
}
