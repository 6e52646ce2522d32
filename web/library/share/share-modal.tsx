// The share dialog: the transcript's public link after a one-time agreement, its copy button and title option,
// and the targets that hand it to e-mail, social services and Notion.
import { Check, Copy, Mail, Send } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { Button } from '../../shell/kit/button';
import { Checkbox } from '../../shell/kit/checkbox';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '../../shell/kit/dialog';
import { Icons } from '../../shell/kit/icons';
import { Input } from '../../shell/kit/input';
import { useToast } from '../../shell/toast';
import { NotionResendConfirmDialog } from './notion-resend-confirm-dialog';
import { openShareUrl } from './open-share-url';
import { FacebookIcon, LinkedInIcon, NotionIcon, RedditIcon, WhatsAppIcon, XIcon } from './share-icons';
import {
  createShareLink,
  fetchNotionState,
  lookUpShareLink,
  readShareAgreed,
  updateShareTitle,
  writeShareAgreed,
} from './share-requests';
import { notionAuthorizeUrl, notionPushingUrl, shareTargetUrl, type SocialTarget } from './share-targets';

export interface ShareModalProps {
  isOpen: boolean;
  onClose: () => void;
  transcriptId: string;
  transcriptTitle: string;
}

export const TITLE_OPTION_WAIT_MS = 500;
export const COPIED_MS = 2000;

const ICON = 'h-5 w-5';

const TARGETS: ReadonlyArray<{ target: SocialTarget | 'notion'; title: string; icon: ReactNode }> = [
  { target: 'email', title: 'Share via Email', icon: <Mail className={ICON} aria-hidden="true" /> },
  { target: 'facebook', title: 'Share via Facebook', icon: <FacebookIcon className={ICON} /> },
  { target: 'reddit', title: 'Share via Reddit', icon: <RedditIcon className={ICON} /> },
  { target: 'notion', title: 'Send to Notion', icon: <NotionIcon className={ICON} /> },
  { target: 'telegram', title: 'Share via Telegram', icon: <Send className={ICON} aria-hidden="true" /> },
  { target: 'whatsapp', title: 'Share via WhatsApp', icon: <WhatsAppIcon className={ICON} /> },
  { target: 'x', title: 'Share via X', icon: <XIcon className={ICON} /> },
  { target: 'linkedin', title: 'Share via LinkedIn', icon: <LinkedInIcon className={ICON} /> },
];

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function CheckRow({ id, checked, onChange, children }: { id: string; checked: boolean; onChange: (on: boolean) => void; children: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <Checkbox id={id} checked={checked} onCheckedChange={(state) => onChange(state === true)} />
      <label htmlFor={id} className="cursor-pointer text-sm">
        {children}
      </label>
    </div>
  );
}

export function ShareModal({ isOpen, onClose, transcriptId, transcriptTitle }: ShareModalProps) {
  const { toast } = useToast();
  const [link, setLink] = useState('');
  const [copied, setCopied] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [checking, setChecking] = useState(false);
  const [showTitle, setShowTitle] = useState(true);
  const [agreed, setAgreed] = useState(false);
  const [dontShowAgain, setDontShowAgain] = useState(false);
  const [notionChecking, setNotionChecking] = useState(false);
  const [resendOpen, setResendOpen] = useState(false);

  // Each opening (and each change of transcript while open) is one session; answers of an older one are dropped.
  const session = useRef(0);
  const generatingRef = useRef(false);
  const pendingTitle = useRef<{ transcriptId: string; value: boolean; timer: ReturnType<typeof setTimeout> } | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const sendTitle = useCallback((id: string, value: boolean) => {
    updateShareTitle(id, value).catch((error: unknown) => console.error('[share] the title option was not stored:', error));
  }, []);
  // A change made just before the dialog closes (or moves to another transcript) still reaches the service.
  const flushTitle = useCallback(() => {
    const pending = pendingTitle.current;
    if (!pending) return;
    clearTimeout(pending.timer);
    pendingTitle.current = null;
    sendTitle(pending.transcriptId, pending.value);
  }, [sendTitle]);

  const generate = useCallback(
    async (id: string, remember: boolean, withTitle: boolean) => {
      if (generatingRef.current) return;
      const mine = session.current;
      if (remember) writeShareAgreed();
      generatingRef.current = true;
      setGenerating(true);
      try {
        const created = await createShareLink(id, withTitle);
        if (session.current === mine) setLink(created);
      } catch (error) {
        toast({ title: 'Failed to generate share link', description: messageOf(error), variant: 'destructive' });
      } finally {
        generatingRef.current = false;
        setGenerating(false);
      }
    },
    [toast],
  );

  useEffect(() => {
    const mine = ++session.current;
    setLink('');
    setCopied(false);
    setShowTitle(true);
    if (!isOpen || !transcriptId) {
      setChecking(false);
      if (!readShareAgreed()) {
        setAgreed(false);
        setDontShowAgain(false);
      }
      return;
    }
    const autoLink = readShareAgreed();
    setAgreed(autoLink);
    setDontShowAgain(autoLink);
    setChecking(true);
    void (async () => {
      let found = null;
      try {
        found = await lookUpShareLink(transcriptId);
      } catch (error) {
        console.error('[share] looking up the link failed:', error);
      }
      if (session.current !== mine) return;
      if (found) {
        setLink(found.shareUrl);
        setShowTitle(found.showFilename);
      }
      setChecking(false);
      // Whoever agreed once for all gets the link without a further click.
      if (!found && autoLink) void generate(transcriptId, true, true);
    })();
    return flushTitle;
  }, [isOpen, transcriptId, generate, flushTitle]);

  useEffect(
    () => () => {
      flushTitle();
      clearTimeout(copiedTimer.current);
    },
    [flushTitle],
  );

  const changeTitleOption = (value: boolean) => {
    setShowTitle(value);
    if (!link) return;
    if (pendingTitle.current) clearTimeout(pendingTitle.current.timer);
    const timer = setTimeout(() => {
      pendingTitle.current = null;
      sendTitle(transcriptId, value);
    }, TITLE_OPTION_WAIT_MS);
    pendingTitle.current = { transcriptId, value, timer };
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(link);
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      toast({ title: 'Failed to copy', description: 'Please copy the link manually', variant: 'destructive' });
    }
  };

  const sendToNotion = async () => {
    setNotionChecking(true);
    try {
      const state = await fetchNotionState(transcriptId);
      if (!state.connected) void openShareUrl(notionAuthorizeUrl());
      else if (state.existingPageUrl) setResendOpen(true);
      else void openShareUrl(notionPushingUrl(transcriptId));
    } catch {
      toast({ title: 'Failed to check Notion connection', description: 'Please try again', variant: 'destructive' });
    } finally {
      setNotionChecking(false);
    }
  };

  const openTarget = (target: SocialTarget | 'notion') => {
    if (target === 'notion') void sendToNotion();
    else void openShareUrl(shareTargetUrl(target, { link, title: transcriptTitle, showTitle }));
  };

  const busy = checking || generating;
  let body: ReactNode;
  if (busy) {
    body = (
      <div className="flex justify-center py-6" role="status" aria-label="Loading">
        <Icons.spinner className="h-6 w-6 animate-spin text-muted-foreground" aria-hidden="true" />
      </div>
    );
  } else if (!link) {
    body = (
      <>
        <div className="space-y-3">
          <CheckRow id="share-agree" checked={agreed} onChange={setAgreed}>
            Anyone with the link will be able to read it.
          </CheckRow>
          <CheckRow id="share-dont-show" checked={dontShowAgain} onChange={setDontShowAgain}>
            Don't show this again
          </CheckRow>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!agreed} onClick={() => void generate(transcriptId, dontShowAgain, showTitle)}>
            Get Link
          </Button>
        </DialogFooter>
      </>
    );
  } else {
    body = (
      <div className="space-y-4">
        <div className="flex items-center gap-2">
          <Input readOnly value={link} aria-label="Share link" className="font-mono text-xs" onFocus={(event) => event.target.select()} />
          <Button variant="outline" size="sm" className="shrink-0 gap-1.5" onClick={() => void copy()}>
            {copied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
            {copied ? 'Copied' : 'Copy'}
          </Button>
        </div>
        <CheckRow id="share-show-title" checked={showTitle} onChange={changeTitleOption}>
          Show title on shared page
        </CheckRow>
        <div className="grid grid-cols-4 gap-2">
          {TARGETS.map(({ target, title, icon }) => {
            const loading = target === 'notion' && notionChecking;
            return (
              <Button
                key={target}
                variant="outline"
                title={title}
                aria-label={title}
                className="h-12"
                disabled={loading}
                onClick={() => openTarget(target)}
              >
                {loading ? <Icons.spinner className={`${ICON} animate-spin`} aria-hidden="true" /> : icon}
              </Button>
            );
          })}
        </div>
      </div>
    );
  }

  return (
    <>
      <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
        <DialogContent className="max-w-md" aria-describedby={undefined} data-view="share-modal">
          <DialogHeader>
            <DialogTitle>{link && !busy ? 'Share' : 'Share this transcript?'}</DialogTitle>
          </DialogHeader>
          {body}
        </DialogContent>
      </Dialog>
      <NotionResendConfirmDialog
        isOpen={resendOpen}
        onClose={() => setResendOpen(false)}
        onConfirm={() => {
          setResendOpen(false);
          void openShareUrl(notionPushingUrl(transcriptId));
        }}
      />
    </>
  );
}
