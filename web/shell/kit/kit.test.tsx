import { render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { describe, expect, it } from 'vitest';

import { Button, buttonVariants } from './button';
import { Card } from './card';
import { cn } from './cn';
import { Icons } from './icons';
import { Input } from './input';
import { Skeleton } from './skeleton';

const classes = (element: Element) => (element.getAttribute('class') ?? '').split(' ');

describe('cn', () => {
  it.each([
    [['px-2 py-1', false, null, 'px-4'], 'py-1 px-4'],
    [[], ''],
    [[['h-10', { 'w-4': true, hidden: false }], undefined, 0, '', 'h-6'], 'w-4 h-6'],
    [['bg-muted text-sm', 'bg-background/80'], 'text-sm bg-background/80'],
    [['hover:bg-muted', 'bg-card'], 'hover:bg-muted bg-card'],
  ])('joins %j as %j', (inputs, joined) => {
    expect(cn(...inputs)).toBe(joined);
  });
});

describe('Button', () => {
  it('is the outlined default button, 40 px high, without a fill', () => {
    render(<Button>Go</Button>);
    const button = classes(screen.getByRole('button', { name: 'Go' }));
    expect(button).toEqual(expect.arrayContaining(['h-10', 'border-2', 'border-foreground', 'disabled:border-input', 'disabled:opacity-50']));
    expect(button.filter((c) => c.startsWith('bg-'))).toEqual([]);
    // The outlined variants animate every property, over 150 ms.
    expect(button).toContain('transition-all');
    expect(button).not.toContain('transition-colors');
  });

  it("takes the caller's class over a conflicting kit class and forwards its ref", () => {
    const ref = createRef<HTMLButtonElement>();
    render(
      <Button ref={ref} size="sm" className="h-6 px-2" disabled>
        Small
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Small' });
    expect(ref.current).toBe(button);
    expect(classes(button)).toEqual(expect.arrayContaining(['h-6', 'px-2']));
    expect(classes(button)).not.toContain('h-9');
    expect(classes(button)).not.toContain('px-3');
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });

  it('styles another element as a small outline chip', () => {
    const chip = buttonVariants({ variant: 'outline', size: 'sm', className: 'h-6' }).split(' ');
    expect(chip).toEqual(expect.arrayContaining(['h-6', 'border-2', 'border-input']));
    expect(chip).not.toContain('h-9');
  });
});

describe('the other members', () => {
  it('paint the logo in the accent colour unless the caller sets a colour', () => {
    const { container } = render(
      <>
        <Icons.logo data-testid="plain" />
        <Icons.logo data-testid="sized" className="h-9 w-9" />
        <Icons.logo data-testid="white" className="text-white" />
      </>,
    );
    const logo = (id: string) => classes(container.querySelector(`[data-testid=${id}]`) as Element);
    expect(logo('plain')).toEqual(['text-accent']);
    expect(logo('sized')).toEqual(['text-accent', 'h-9', 'w-9']);
    expect(logo('white')).toEqual(['text-white']);
  });

  it("keep a skeleton's pulse and radius under the caller's colour", () => {
    const { container } = render(<Skeleton className="bg-muted-foreground/10" />);
    expect(classes(container.firstElementChild as Element)).toEqual(['animate-pulse', 'rounded-md', 'bg-muted-foreground/10']);
  });

  it.each([
    ['Button', Button],
    ['Input', Input],
    ['Card', Card],
  ])('name themselves: %s', (name, component) => {
    expect(component.displayName).toBe(name);
  });
});
