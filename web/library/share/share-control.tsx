// The editor's "Share" button and the share dialog it opens for the selected transcript.
import { ArrowUpRight } from 'lucide-react';
import { useState } from 'react';

import { Button } from '../../shell/kit/button';
import type { SelectedTranscript } from '../../shell/store';
import { stripExtension } from '../text/format';
import { ShareModal } from './share-modal';

export interface ShareControlProps {
  transcript: SelectedTranscript | null;
  usable: boolean;
  /** Saves the editor's text and counts the press; the share dialog opens after it. */
  onShare(): Promise<void>;
}

export function ShareControl({ transcript, usable, onShare }: ShareControlProps) {
  const [open, setOpen] = useState(false);

  const share = async () => {
    if (!transcript) return;
    try {
      await onShare();
    } catch (error) {
      // The save reports its own failures; the dialog shares what the service holds.
      console.error('[share] saving before sharing failed:', error);
    }
    setOpen(true);
  };

  return (
    <>
      <Button
        size="sm"
        disabled={!usable}
        className="h-5 gap-1 border-0 bg-accent px-3 text-xs text-background md:hidden"
        onClick={() => void share()}
      >
        Share
        <ArrowUpRight className="h-3.5 w-3.5" aria-hidden="true" />
      </Button>
      <Button
        disabled={!usable}
        className="hidden h-8 gap-1.5 border-0 bg-accent px-4 text-sm text-background md:inline-flex"
        onClick={() => void share()}
      >
        Share
        <ArrowUpRight className="h-4 w-4" aria-hidden="true" />
      </Button>
      {transcript && (
        <ShareModal
          isOpen={open}
          onClose={() => setOpen(false)}
          transcriptId={transcript.id}
          transcriptTitle={stripExtension(transcript.filename ?? '')}
        />
      )}
    </>
  );
}
