import { cva, type VariantProps } from 'class-variance-authority';
import { forwardRef, type ButtonHTMLAttributes } from 'react';

import { cn } from './cn';

const buttonClasses = cva(
  'inline-flex items-center justify-center rounded-md text-sm font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-offset-0 disabled:opacity-50 disabled:pointer-events-none',
  {
    variants: {
      variant: {
        default:
          'border-2 border-foreground text-foreground hover:bg-foreground hover:text-background hover:brightness-110 active:brightness-90 disabled:border-input transition-all duration-150',
        destructive: 'bg-destructive text-destructive-foreground hover:bg-destructive/90',
        outline: 'border-2 border-input text-foreground hover:border-foreground transition-all duration-150',
        secondary: 'bg-secondary text-secondary-foreground hover:bg-secondary/80',
        sky: 'bg-accent text-background hover:brightness-110 active:brightness-90 transition-all duration-150',
        ghost: 'hover:bg-muted',
        link: 'text-primary underline-offset-4 hover:underline',
      },
      size: {
        default: 'h-10 py-2 px-4',
        sm: 'h-9 px-3',
        lg: 'h-11 px-8',
        icon: 'h-9 w-9 p-1.5',
      },
    },
    defaultVariants: { variant: 'default', size: 'default' },
  },
);

export type ButtonVariantProps = VariantProps<typeof buttonClasses>;

/** The classes of a button; also used on its own to style another element like a button. */
export function buttonVariants({
  variant,
  size,
  className,
}: ButtonVariantProps & { className?: string | undefined } = {}): string {
  return cn(buttonClasses({ variant, size }), className);
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement>, ButtonVariantProps {}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(({ className, variant, size, ...props }, ref) => (
  <button className={buttonVariants({ variant, size, className })} ref={ref} {...props} />
));
Button.displayName = 'Button';
