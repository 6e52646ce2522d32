// The file view's queue: every accepted file goes through the transcription run on its own, strictly one after
// another in the order dropped or picked. Files that come while the queue runs join it behind the files still
// waiting, each with the options of its own drop, so the view holds one queue, one stop and one busy state.
import { runTranscriptionPipeline, setCaptureWork, type FileRunInput, type PipelineHooks, type ProcessingStage, type RunOptions, type RunResult } from '../../pipeline';

export interface QueuedFile {
  /** As the drop or the dialog delivered it. */
  path: string;
  /** The record name of its run. */
  name: string;
  /** The options that stood when the file was dropped or picked. */
  options: RunOptions;
}

/** What the queue drives in its view, and what the runs ask of it. */
export interface FileQueueView extends Omit<PipelineHooks, 'setProcessing' | 'setStage' | 'holdAbortController'> {
  setBusy(on: boolean): void;
  setStage(stage: ProcessingStage): void;
  setStopping(on: boolean): void;
}

export type RunFile = (input: FileRunInput) => Promise<RunResult>;

const countOff = () => setCaptureWork('upload', { pending: (count) => count - 1 });

export class FileQueue {
  private waiting: QueuedFile[] = [];
  private running: Promise<void> | null = null;
  private controller = new AbortController();
  private stopMark = false;
  private stage: ProcessingStage = 'idle';
  private readonly hooks: PipelineHooks;

  constructor(
    private readonly view: FileQueueView,
    private readonly runFile: RunFile = runTranscriptionPipeline,
  ) {
    this.hooks = {
      setProcessing: (on) => view.setBusy(on),
      setStage: (stage) => this.setStage(stage),
      askLongFile: () => view.askLongFile(),
      showTimeShortfall: (values) => view.showTimeShortfall(values),
      showLimit: () => view.showLimit(),
      holdAbortController: () => {},
      // A file that ends after "Stop queue" is listed but not opened.
      readAutoOpen: () => view.readAutoOpen() && !this.stopMark,
      readAuth: () => view.readAuth(),
      readBalance: () => view.readBalance(),
      refreshBalance: () => view.refreshBalance(),
    };
  }

  get busy(): boolean {
    return this.running !== null;
  }

  /** "Stop queue" was pressed and the file in hand has not ended yet. */
  get stopping(): boolean {
    return this.stopMark;
  }

  /**
   * Queues the files behind those still waiting and counts them in; settles when the queue has run dry.
   */
  add(files: readonly QueuedFile[]): Promise<void> {
    if (files.length === 0) return this.running ?? Promise.resolve();
    this.waiting.push(...files);
    if (this.running) {
      setCaptureWork('upload', { pending: (count) => count + files.length });
      return this.running;
    }
    this.controller = new AbortController();
    this.stopMark = false;
    this.view.setBusy(true);
    setCaptureWork('upload', { active: true, pending: (count) => count + files.length });
    this.view.setStopping(false);
    this.running = this.loop();
    return this.running;
  }

  /**
   * Stops every file not begun yet; the file in hand stops at its next cancellable request, except while its
   * job runs, which then finishes and is listed.
   */
  stop(): void {
    if (!this.running || this.stopMark) return;
    this.stopMark = true;
    this.view.setStopping(true);
    this.waiting = [];
    setCaptureWork('upload', { pending: 1 });
    if (this.stage !== 'transcribing') this.controller.abort();
  }

  private setStage(stage: ProcessingStage): void {
    this.stage = stage;
    this.view.setStage(stage);
  }

  private async loop(): Promise<void> {
    let refused = false;
    try {
      for (let file = this.waiting.shift(); file; file = this.waiting.shift()) {
        // After a refusal for lack of time the rest would be refused too: they are counted off unrun.
        if (refused) {
          countOff();
          continue;
        }
        if (this.stopMark) {
          // The stop took every file that was waiting; these came after it, and run as a queue of their own.
          this.stopMark = false;
          this.controller = new AbortController();
          this.view.setStopping(false);
        }
        const result = await this.runFile({
          variant: 'desktop_upload',
          sourcePath: file.path,
          sourceName: file.name,
          options: file.options,
          signal: this.controller.signal,
          hooks: this.hooks,
        });
        if (result.refused) refused = true;
      }
    } finally {
      this.running = null;
      this.stopMark = false;
      this.view.setBusy(false);
      setCaptureWork('upload', { active: false });
      this.setStage('idle');
      this.view.setStopping(false);
    }
  }
}
