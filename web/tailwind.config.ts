import containerQueries from '@tailwindcss/container-queries';
import typography from '@tailwindcss/typography';
import type { Config } from 'tailwindcss';
import animate from 'tailwindcss-animate';

// Every theme colour is a custom property holding a bare HSL triple, so a utility's opacity becomes the alpha.
const themeColour = (name: string) => `hsl(var(--${name}) / <alpha-value>)`;

const COLOURS = [
  'background',
  'foreground',
  'muted',
  'muted-foreground',
  'accent',
  'accent-foreground',
  'popover',
  'popover-foreground',
  'border',
  'input',
  'card',
  'card-foreground',
  'primary',
  'primary-foreground',
  'secondary',
  'secondary-foreground',
  'destructive',
  'destructive-foreground',
  'ring',
  'magenta',
] as const;

export default {
  darkMode: 'class',
  content: ['./index.html', './app/**/*.{ts,tsx}', './shell/**/*.{ts,tsx}', './capture/**/*.{ts,tsx}', './library/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: Object.fromEntries(COLOURS.map((name) => [name, themeColour(name)])),
      borderRadius: {
        lg: 'var(--radius)',
        md: 'calc(var(--radius) - 2px)',
        sm: 'calc(var(--radius) - 4px)',
      },
      fontFamily: {
        sans: [
          'var(--font-sans)',
          'ui-sans-serif',
          'system-ui',
          'sans-serif',
          '"Apple Color Emoji"',
          '"Segoe UI Emoji"',
          '"Segoe UI Symbol"',
          '"Noto Color Emoji"',
        ],
      },
    },
  },
  plugins: [animate, containerQueries, typography],
} satisfies Config;
