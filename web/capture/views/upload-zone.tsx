// The file view: audio and video files dropped anywhere on the window or picked with "Browse Files" are
// checked, converted by the host into MP3s in the recordings folder and transcribed, one at a time.
import { Loader2, Upload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type DragEvent } from 'react';

import { currentWindow, dialog } from '../../platform';
import { Button, cn } from '../../shell/kit';
import { listenWhileMounted } from '../../shell/listen-while-mounted';
import { toast } from '../../shell/toast';
import { CaptureLayout, currentRunOptions, TranscriptionOptions, useAutoOpen } from '../options';
import { captureEvent, trackTranscriptionStarted, useCaptureWork, type ProcessingStage } from '../pipeline';
import { FileTooLargeDialog } from './notices';
import { stageHeading } from './recorder/recorder-panel';
import { useRunContext } from './recorder/run-context';
import { useRunDialogs } from './recorder/run-dialogs';
import { acceptFiles, OPEN_FILTERS } from './upload/file-checks';
import { FileQueue, type FileQueueView } from './upload/file-queue';
import { VIEW_LAYOUT, VIEW_ROOT } from './view-frame';

const TAG = '[UploadZone]';

export interface UploadZoneProps {
  /** False gives the full labels and the dashed drop frame. */
  isMobile?: boolean;
}

const preventDefault = (event: DragEvent) => event.preventDefault();

export function UploadZone(_props: UploadZoneProps) {
  const [dragOver, setDragOver] = useState(false);
  const [busy, setBusy] = useState(false);
  const [stage, setStage] = useState<ProcessingStage>('idle');
  const [stopping, setStopping] = useState(false);
  const [tooLarge, setTooLarge] = useState<{ open: boolean; sizeGb: number }>({ open: false, sizeGb: 0 });
  const pending = useCaptureWork((shares) => shares.upload.pending);
  const autoOpen = useAutoOpen();
  const dialogs = useRunDialogs();
  const context = useRunContext();

  // The queue outlives any one render (and the view itself: a batch goes on when the view unmounts); what it
  // asks of the view goes through this reference to the newest hooks.
  const viewRef = useRef<FileQueueView | null>(null);
  viewRef.current = {
    setBusy,
    setStage,
    setStopping,
    askLongFile: dialogs.askLongFile,
    showTimeShortfall: dialogs.showTimeShortfall,
    showLimit: dialogs.showLimit,
    readAutoOpen: () => autoOpen.latest.current,
    readAuth: context.readAuth,
    readBalance: context.readBalance,
    refreshBalance: context.refreshBalance,
  };
  const [queue] = useState(
    () =>
      new FileQueue({
        setBusy: (on) => viewRef.current?.setBusy(on),
        setStage: (next) => viewRef.current?.setStage(next),
        setStopping: (on) => viewRef.current?.setStopping(on),
        askLongFile: () => viewRef.current?.askLongFile() ?? Promise.resolve(false),
        showTimeShortfall: (values) => viewRef.current?.showTimeShortfall(values),
        showLimit: () => viewRef.current?.showLimit(),
        readAutoOpen: () => viewRef.current?.readAutoOpen() ?? false,
        readAuth: () => viewRef.current?.readAuth() ?? { status: 'unauthenticated', data: null },
        readBalance: () => viewRef.current?.readBalance() ?? { balance: null, loading: true },
        refreshBalance: () => viewRef.current?.refreshBalance() ?? Promise.resolve(null),
      }),
  );

  /** One batch: its checks, then its files in order; settles when the queue that took them has run dry. */
  const processFiles = useCallback(
    async (paths: readonly string[]): Promise<void> => {
      try {
        const options = currentRunOptions();
        const accepted = await acceptFiles(paths, (sizeGb) => setTooLarge({ open: true, sizeGb }));
        if (accepted.length === 0) return;
        console.log(TAG, `${accepted.length} file(s) to transcribe`);
        const done = queue.add(accepted.map((file) => ({ ...file, options })));
        trackTranscriptionStarted(captureEvent, 'desktop_upload', options.outputFormat);
        await done;
      } catch (error) {
        console.error(TAG, 'A batch ended unexpectedly:', error);
      }
    },
    [queue],
  );
  const latestProcessFiles = useRef(processFiles);
  latestProcessFiles.current = processFiles;

  // Drops anywhere on the window, whichever capture tab is shown, for as long as the view is mounted.
  useEffect(
    () =>
      listenWhileMounted(
        () =>
          currentWindow().onDragDrop(({ payload }) => {
            switch (payload.type) {
              case 'over':
                setDragOver(true);
                break;
              case 'leave':
                setDragOver(false);
                break;
              case 'drop':
                setDragOver(false);
                if (payload.paths && payload.paths.length > 0) void latestProcessFiles.current(payload.paths);
                break;
              default:
                break;
            }
          }),
        { onFailed: (reason) => console.error(TAG, 'Could not listen to file drops:', reason) },
      ),
    [],
  );

  const browse = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await dialog.open({ multiple: true, filters: OPEN_FILTERS });
    } catch (error) {
      console.error(TAG, 'Could not open the file dialog:', error);
      toast({ title: 'Failed to open file dialog', description: 'Could not open the file browser. Please try again.', variant: 'destructive' });
      return;
    }
    if (chosen === null || chosen === undefined) return;
    const paths = Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length > 0) await processFiles(paths);
  };

  const stopDisabled = stopping || (stage === 'transcribing' && pending <= 1);

  return (
    <div data-view="upload-zone" data-state={busy ? 'busy' : 'idle'} className={VIEW_ROOT} onDragOver={preventDefault} onDrop={preventDefault}>
      <CaptureLayout
        className={VIEW_LAYOUT}
        capture={
          <div
            className={cn(
              'flex h-full min-h-40 flex-col items-center justify-center gap-2 rounded-lg border-2 border-dashed p-4 text-center transition-colors',
              dragOver ? 'border-primary bg-primary/10' : 'border-muted-foreground/30',
            )}
            data-drag-over={dragOver ? '' : undefined}
          >
            {busy ? (
              <>
                <Loader2 aria-hidden="true" className="h-10 w-10 animate-spin text-primary" />
                <p className="text-sm font-medium">{stageHeading(stage)}</p>
                <p className="text-xs text-muted-foreground">Please wait...</p>
                <Button variant="outline" size="sm" onClick={() => queue.stop()} disabled={stopDisabled}>
                  {stopping ? (
                    <>
                      <Loader2 aria-hidden="true" className="mr-2 h-4 w-4 animate-spin" />
                      Stopping...
                    </>
                  ) : (
                    'Stop queue'
                  )}
                </Button>
              </>
            ) : (
              <>
                <Upload aria-hidden="true" className="h-10 w-10 text-muted-foreground" />
                <p className="text-sm font-medium">Drop your files here</p>
                <p className="text-xs text-muted-foreground">or click to browse</p>
                <Button size="sm" onClick={() => void browse()}>
                  Browse Files
                </Button>
              </>
            )}
          </div>
        }
        options={<TranscriptionOptions autoOpen={autoOpen.autoOpen} onAutoOpenChange={autoOpen.setAutoOpen} hint="file" />}
      />
      <FileTooLargeDialog isOpen={tooLarge.open} fileSize={tooLarge.sizeGb} onClose={() => setTooLarge({ open: false, sizeGb: 0 })} />
      {dialogs.element(context.userPlan)}
    </div>
  );
}
