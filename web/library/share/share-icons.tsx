// The marks of the share targets that the icon set does not draw. Each takes a className and draws in the
// current colour.

interface IconProps {
  className?: string | undefined;
}

/** A speech bubble with a handset, stroked, 24 by 24. */
export function WhatsAppIcon({ className }: IconProps) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      aria-hidden="true"
    >
      <path d="M3 21l1.65-3.8A9 9 0 1 1 7.8 20.4L3 21" />
      <path d="M9 10a.5.5 0 0 0 1 0V9a.5.5 0 0 0-1 0v1a5 5 0 0 0 5 5h1a.5.5 0 0 0 0-1h-1a.5.5 0 0 0 0 1" />
    </svg>
  );
}

/** The alien head in its round badge, filled, 32 by 32. */
export function RedditIcon({ className }: IconProps) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" fill="currentColor" className={className} aria-hidden="true">
      <path d="M16 2a14 14 0 1 0 0 28 14 14 0 0 0 0-28Zm8.2 15.6c.04.25.06.5.06.76 0 3.9-4.53 7.06-10.12 7.06S4.02 22.26 4.02 18.36c0-.26.02-.51.06-.76a2.05 2.05 0 1 1 2.26-3.35 12.4 12.4 0 0 1 6.6-2.1l1.25-5.9a.45.45 0 0 1 .54-.35l4.15.88a1.45 1.45 0 1 1-.16.77l-3.7-.79-1.12 5.3a12.3 12.3 0 0 1 6.52 2.1 2.05 2.05 0 1 1 2.34 3.44ZM11.2 17a1.45 1.45 0 1 0 0 2.9 1.45 1.45 0 0 0 0-2.9Zm8.1 4.38a.37.37 0 0 0-.52-.02c-.7.6-1.7.9-2.78.9s-2.08-.3-2.78-.9a.37.37 0 1 0-.48.56c.84.72 2.04 1.08 3.26 1.08s2.42-.36 3.26-1.08a.37.37 0 0 0 .04-.54Zm-.5-4.38a1.45 1.45 0 1 0 0 2.9 1.45 1.45 0 0 0 0-2.9Z" />
    </svg>
  );
}

/** The bold N on its page, filled, 24 by 24. */
export function NotionIcon({ className }: IconProps) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor" className={className} aria-hidden="true">
      <path d="M4.46 4.2c.75.6 1.03.56 2.43.46l13.2-.79c.28 0 .05-.28-.04-.33l-2.2-1.58c-.41-.33-.98-.7-2.06-.61L3.01 2.3c-.47.05-.56.28-.38.47l1.83 1.42Zm.8 3.08v13.9c0 .74.37 1.02 1.22.97l14.52-.84c.84-.05.94-.56.94-1.17V6.35c0-.6-.24-.93-.75-.88l-15.17.88c-.56.05-.76.33-.76.93Zm14.33.75c.1.42 0 .84-.42.89l-.7.14v10.26c-.61.33-1.17.52-1.64.52-.75 0-.94-.24-1.5-.94l-4.58-7.18v6.95l1.45.33s0 .84-1.17.84l-3.22.19c-.1-.19 0-.66.33-.75l.84-.23V9.85L7.82 9.76c-.1-.42.14-1.03.8-1.08l3.45-.23 4.77 7.28V9.29l-1.22-.14c-.09-.51.28-.89.75-.93l3.22-.19Z" />
    </svg>
  );
}

/** The lower-case f, filled, 24 by 24. */
export function FacebookIcon({ className }: IconProps) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor" className={className} aria-hidden="true">
      <path d="M14 8.5V6.6c0-.9.6-1.1 1-1.1h2.6V2h-3.6C10.1 2 9.3 4.9 9.3 6.8v1.7H7v3.6h2.3V22H14V12.1h3.1l.4-3.6H14Z" />
    </svg>
  );
}

/** The crossed X mark, filled, 24 by 24. */
export function XIcon({ className }: IconProps) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor" className={className} aria-hidden="true">
      <path d="M17.75 3h3.07l-6.7 7.66L22 21h-6.17l-4.83-6.32L5.47 21H2.4l7.17-8.2L2 3h6.33l4.37 5.78L17.75 3Zm-1.08 16.2h1.7L7.4 4.73H5.58L16.67 19.2Z" />
    </svg>
  );
}

/** The "in" badge, filled, 24 by 24. */
export function LinkedInIcon({ className }: IconProps) {
  return (
    <svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="currentColor" className={className} aria-hidden="true">
      <path d="M20.45 20.45h-3.56v-5.57c0-1.33-.02-3.04-1.85-3.04-1.85 0-2.14 1.45-2.14 2.94v5.67H9.35V9h3.41v1.56h.05c.48-.9 1.64-1.85 3.37-1.85 3.6 0 4.27 2.37 4.27 5.46v6.28ZM5.34 7.43a2.07 2.07 0 1 1 0-4.13 2.07 2.07 0 0 1 0 4.13ZM7.12 20.45H3.56V9h3.56v11.45ZM22.22 0H1.77C.79 0 0 .77 0 1.73v20.54C0 23.23.79 24 1.77 24h20.45c.98 0 1.78-.77 1.78-1.73V1.73C24 .77 23.2 0 22.22 0Z" />
    </svg>
  );
}
