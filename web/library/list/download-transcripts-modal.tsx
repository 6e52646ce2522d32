// "Download all transcripts": the user picks a format, sees how many transcripts it exports, picks a file, and
// the service's ZIP of all of them is written there as it comes. The dialog stays mounted while the list does, so
// a download that runs on after the dialog closed still finishes, and a reopened dialog shows it busy.
import { LoaderCircle } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { dialog, fs } from '../../platform';
import { Button, cn, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Icons } from '../../shell/kit';
import { analytics } from '../../shell/reporting/analytics';
import { apiFetch } from '../../shell/session';
import { toast } from '../../shell/toast';
import { archiveFileName, BULK_EXPORT_FORMATS, exportCount, readSummary, summaryLine, type BulkExportFormat, type ExportSummary } from './bulk-export';

export interface DownloadTranscriptsModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** Where the dialog was opened from, for analytics only. */
  source: string;
}

const EXPORT_PATH = '/api/user/export-transcripts';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function refusalText(response: Response): Promise<string> {
  try {
    const body = (await response.json()) as { error?: unknown };
    if (typeof body?.error === 'string' && body.error !== '') return body.error;
  } catch {
    // Not JSON: the plain text below.
  }
  return 'Failed to create the archive';
}

export function DownloadTranscriptsModal({ isOpen, onClose, source }: DownloadTranscriptsModalProps) {
  const [format, setFormat] = useState<BulkExportFormat>('txt');
  const [summary, setSummary] = useState<ExportSummary | null>(null);
  const [busy, setBusy] = useState(false);
  // Each opening has its number; a closing moves it on, so that the answer of an earlier opening is dropped.
  const opening = useRef(0);
  const latest = useRef({ onClose, source });
  latest.current = { onClose, source };

  useEffect(() => {
    const current = ++opening.current;
    if (!isOpen) return;
    setFormat('txt');
    setSummary(null);
    analytics.capture('bulk_export_opened', { source: latest.current.source });
    void (async () => {
      try {
        const response = await apiFetch(EXPORT_PATH);
        if (!response.ok) throw new Error(`Export summary refused: ${response.status}`);
        const loaded = readSummary(await response.json());
        if (opening.current === current) setSummary(loaded);
      } catch (error) {
        console.error('[bulk-export]', error);
        if (opening.current !== current) return;
        toast({ title: 'Could not load your transcripts', description: 'Please try again', variant: 'destructive' });
        latest.current.onClose();
      }
    })();
  }, [isOpen]);

  const count = exportCount(summary, format);

  async function download(): Promise<void> {
    const chosen = format;
    analytics.capture('bulk_export_clicked', { format: chosen, source, files: count });
    try {
      const path = await dialog.save({ defaultPath: archiveFileName(), filters: [{ name: 'Archive', extensions: ['zip'] }] });
      if (!path) {
        analytics.capture('bulk_export_cancelled', { format: chosen, source });
        return;
      }
      setBusy(true);
      const response = await apiFetch(EXPORT_PATH, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ format: chosen }),
      });
      if (!response.ok) throw new Error(await refusalText(response));
      await fs.writeFile(path, new Uint8Array(await response.arrayBuffer()));
      latest.current.onClose();
    } catch (error) {
      console.error('[bulk-export]', error);
      toast({ title: 'Download failed', description: messageOf(error), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="sm:max-w-md" aria-describedby={undefined}>
        <div className={cn('grid gap-4', !summary && 'pointer-events-none invisible')} aria-hidden={!summary}>
          <DialogHeader>
            <DialogTitle>Download all transcripts</DialogTitle>
          </DialogHeader>
          <div className="grid grid-cols-5 gap-2">
            {BULK_EXPORT_FORMATS.map((id) => (
              <Button
                key={id}
                type="button"
                variant="outline"
                aria-pressed={format === id}
                onClick={() => setFormat(id)}
                className={cn('h-[34px] px-0 text-xs', format === id && 'border-foreground')}
              >
                {id.toUpperCase()}
              </Button>
            ))}
          </div>
          <p className="min-h-5 text-sm text-muted-foreground" data-testid="bulk-export-summary">
            {summaryLine(summary, format)}
          </p>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button onClick={() => void download()} disabled={busy || count === 0} className={cn('relative', busy && 'disabled:opacity-100')}>
              <span className={cn(busy && 'invisible')}>Download</span>
              {busy ? <Icons.spinner aria-label="Downloading" className="absolute h-4 w-4 animate-spin" /> : null}
            </Button>
          </DialogFooter>
        </div>
        {!summary ? (
          <div className="pointer-events-none absolute inset-0 flex items-center justify-center">
            <LoaderCircle aria-label="Loading" className="h-10 w-10 animate-spin text-muted-foreground" />
          </div>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
