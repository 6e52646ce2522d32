import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';

import { cn } from '../../kit';
import { isOpenableLink, openExternalLink } from '../external-link';

// A link piece: a label in square brackets directly followed by an address in parentheses.
const LINK_PIECE = /\[([^\]\n]+)\]\(([^)\s]+)\)/g;

export type BodyPiece = { kind: 'text'; text: string } | { kind: 'link'; label: string; url: string };

/**
 * The runs of an announcement's body: plain text, and links for the link pieces whose address the browser may
 * be given. A piece with any other address (mailto:, javascript:, a relative path) stays its literal text.
 */
export function announcementBodyPieces(body: string): BodyPiece[] {
  const pieces: BodyPiece[] = [];
  let textStart = 0;
  for (const match of body.matchAll(LINK_PIECE)) {
    const [whole, label = '', url = ''] = match;
    if (!isOpenableLink(url)) continue;
    if (match.index > textStart) pieces.push({ kind: 'text', text: body.slice(textStart, match.index) });
    pieces.push({ kind: 'link', label, url });
    textStart = match.index + whole.length;
  }
  if (textStart < body.length) pieces.push({ kind: 'text', text: body.slice(textStart) });
  return pieces;
}

export interface ExternalLinkProps {
  url: string;
  className?: string;
  /** Runs before the link is opened (the announcement closes itself first). */
  onOpen?: () => void;
  children: ReactNode;
}

/**
 * A link that opens in the system browser. It has no address of its own, so that neither a click nor a middle
 * click nor a drag can take the web view anywhere; the default of both clicks is stopped all the same.
 */
export function ExternalLink({ url, className, onOpen, children }: ExternalLinkProps) {
  const open = () => {
    onOpen?.();
    openExternalLink(url);
  };
  const onClick = (event: MouseEvent) => {
    event.preventDefault();
    open();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    open();
  };
  return (
    <a
      role="link"
      tabIndex={0}
      className={cn('cursor-pointer', className)}
      onClick={onClick}
      onAuxClick={(event) => event.preventDefault()}
      onKeyDown={onKeyDown}
    >
      {children}
    </a>
  );
}

/** The body as text with its links; nothing in it is ever read as markup. */
export function renderAnnouncementBody(body: string): ReactNode[] {
  return announcementBodyPieces(body).map((piece, index) =>
    piece.kind === 'text' ? (
      piece.text
    ) : (
      <ExternalLink key={index} url={piece.url} className="font-medium text-foreground underline underline-offset-4 hover:opacity-80">
        {piece.label}
      </ExternalLink>
    ),
  );
}
