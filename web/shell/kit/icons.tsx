import { LoaderCircle } from 'lucide-react';
import type { SVGProps } from 'react';

import { cn } from './cn';

// The brand mark: two sound waves over a caption line, drawn with strokes in the current colour.
function Logo({ className, ...props }: SVGProps<SVGSVGElement>) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={cn('text-accent', className)}
      {...props}
    >
      <path d="M2 10c1.7 0 1.7-4 3.4-4s1.7 8 3.4 8 1.7-8 3.4-8 1.7 8 3.4 8 1.7-4 3.4-4" />
      <path d="M6 19h12" />
    </svg>
  );
}

export const Icons = {
  logo: Logo,
  spinner: LoaderCircle,
};
