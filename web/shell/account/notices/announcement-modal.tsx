import { useRef, type ComponentRef } from 'react';

import { Button, cn, Dialog, DialogContent, DialogDescription, DialogTitle } from '../../kit';
import { isOpenableLink, openExternalLink } from '../external-link';
import { ExternalLink, renderAnnouncementBody } from './announcement-body';

/** The service's announcement for this user. */
export interface Announcement {
  /** Sent back unchanged when it is marked seen. */
  id: unknown;
  title?: string;
  body?: string;
  button_label?: string;
  button_url?: string;
  image_url?: string;
  image_link_url?: string;
}

export interface AnnouncementModalProps {
  announcement: Announcement;
  isOpen: boolean;
  /** Called for every way of closing. */
  onClose: () => void;
}

export function AnnouncementModal({ announcement, isOpen, onClose }: AnnouncementModalProps) {
  const panel = useRef<ComponentRef<typeof DialogContent>>(null);
  const { title = '', body = '', button_label, button_url, image_url, image_link_url } = announcement;

  // Only an address that the browser may be given makes the button a link; otherwise it only closes.
  const onButton = () => {
    onClose();
    if (button_url && isOpenableLink(button_url)) openExternalLink(button_url);
  };

  const picture = image_url ? <img src={image_url} alt="" className="h-full w-full object-cover" /> : null;

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        ref={panel}
        className="max-w-[32rem] overflow-hidden p-0 sm:max-w-[42rem]"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          panel.current?.querySelector<HTMLElement>('[data-dialog-close]')?.focus();
        }}
      >
        <div className={cn('flex flex-col sm:flex-row', picture && 'sm:min-h-[280px]')}>
          <div className="flex flex-1 flex-col gap-6 p-6 sm:p-8">
            <div>
              <DialogTitle className="text-xl font-semibold leading-7 tracking-tight">{title}</DialogTitle>
              <DialogDescription className="mt-3 whitespace-pre-line pt-0 leading-relaxed">
                {renderAnnouncementBody(typeof body === 'string' ? body : '')}
              </DialogDescription>
            </div>
            {button_label && (
              <Button className="mt-auto self-start" onClick={onButton}>
                {button_label}
              </Button>
            )}
          </div>
          {picture && (
            <div className="hidden w-52 shrink-0 sm:block">
              {image_link_url && isOpenableLink(image_link_url) ? (
                <ExternalLink url={image_link_url} className="block h-full hover:opacity-80" onOpen={onClose}>
                  {picture}
                </ExternalLink>
              ) : (
                picture
              )}
            </div>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
