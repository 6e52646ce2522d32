// A row of buttons of which one is selected. Given shorter label sets, it shows the longest set whose row fits
// the width its parent offers, measured on a hidden copy before the row is painted and again on every resize.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

import { cn } from '../../shell/kit';

export interface SegmentOption<T extends string> {
  value: T;
  label: ReactNode;
}

export interface SegmentedControlProps<T extends string> {
  options: ReadonlyArray<SegmentOption<T>>;
  value: T;
  /** Called with the clicked option's value, also when it is selected already. */
  onChange: (value: T) => void;
  className?: string;
  /** Narrower buttons while the capture card is narrower than 32rem. */
  compact?: boolean;
  /** Label sets from longer to shorter, one label per option in option order. */
  shorterLabels?: ReadonlyArray<ReadonlyArray<ReactNode>>;
}

const ROW = 'inline-flex items-center gap-1 rounded-lg bg-muted p-1';
const BUTTON = 'whitespace-nowrap rounded-md border-2 py-1 text-xs font-medium transition-colors';
const padding = (compact: boolean) => (compact ? 'px-2 @lg:px-3' : 'px-3');

/** The first set whose row is no wider than the space (a hundredth of a pixel of slack); else the last set. */
export function chooseLabelSet(rowWidths: readonly number[], available: number): number {
  const index = rowWidths.findIndex((width) => width <= available + 0.01);
  return index === -1 ? Math.max(0, rowWidths.length - 1) : index;
}

function availableWidth(parent: HTMLElement): number {
  const style = getComputedStyle(parent);
  return parent.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  className,
  compact = false,
  shorterLabels,
}: SegmentedControlProps<T>) {
  const root = useRef<HTMLDivElement>(null);
  const rows = useRef<Array<HTMLDivElement | null>>([]);
  const [chosen, setChosen] = useState(0);

  const sets: ReadonlyArray<ReadonlyArray<ReactNode>> =
    shorterLabels && shorterLabels.length > 0 ? [options.map((option) => option.label), ...shorterLabels] : [];
  const fitting = sets.length > 0;

  const measure = useCallback(() => {
    const parent = root.current?.parentElement;
    if (!parent) return;
    const widths = rows.current.slice(0, sets.length).map((row) => row?.getBoundingClientRect().width ?? Infinity);
    setChosen(chooseLabelSet(widths, availableWidth(parent)));
  }, [sets.length]);

  useLayoutEffect(() => {
    if (!fitting) return;
    measure();
    const parent = root.current?.parentElement;
    const observer = new ResizeObserver(() => measure());
    if (parent) observer.observe(parent);
    for (const row of rows.current.slice(0, sets.length)) if (row) observer.observe(row);
    return () => observer.disconnect();
  }, [fitting, measure, sets.length]);

  const labelAt = (index: number): ReactNode => {
    const set = fitting ? sets[chosen] : undefined;
    const label = set?.[index];
    return label === undefined || label === null ? options[index]?.label : label;
  };

  return (
    <div ref={root} className={cn('relative', ROW, className)}>
      {options.map((option, index) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            aria-pressed={selected}
            data-selected={selected ? '' : undefined}
            onClick={() => onChange(option.value)}
            className={cn(
              BUTTON,
              padding(compact),
              selected
                ? 'border-foreground/60 bg-background text-foreground shadow-sm'
                : 'border-transparent text-muted-foreground hover:border-border',
            )}
          >
            {labelAt(index)}
          </button>
        );
      })}
      {fitting && (
        <div
          aria-hidden="true"
          data-measure=""
          className="pointer-events-none invisible absolute left-0 top-0 h-0 w-0 overflow-hidden"
        >
          {sets.map((set, setIndex) => (
            <div
              key={setIndex}
              ref={(element) => {
                rows.current[setIndex] = element;
              }}
              className={cn(ROW, 'w-max')}
            >
              {options.map((option, index) => (
                <span key={option.value} className={cn(BUTTON, padding(compact), 'inline-block border-transparent')}>
                  {set[index] ?? option.label}
                </span>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
