import { beforeEach, describe, expect, it } from 'vitest';

import { useTranscriptStore } from '../../../shell/store';
import { captureWorkOf, resetCaptureWork, setCaptureWork, type FileRunInput, type RunOptions, type RunResult } from '../../pipeline';
import { FileQueue, type FileQueueView, type QueuedFile } from './file-queue';

const PLAIN: RunOptions = { transcriptionLanguage: 'auto', outputFormat: 'plain', enableDiarization: false };
const TIMED: RunOptions = { transcriptionLanguage: 'de', outputFormat: 'timestamps', enableDiarization: true };

interface FakeRun {
  input: FileRunInput;
  /** Ends the run as the pipeline does: the file counts itself off; a refusal turns the view's busy state off. */
  end(refused?: boolean): Promise<void>;
}

function harness() {
  const runs: FakeRun[] = [];
  const seen: unknown[][] = [];
  const view: FileQueueView = {
    setBusy: (on) => seen.push(['busy', on]),
    setStage: (stage) => seen.push(['stage', stage]),
    setStopping: (on) => seen.push(['stopping', on]),
    askLongFile: async () => true,
    showTimeShortfall: () => {},
    showLimit: () => {},
    readAutoOpen: () => true,
    readAuth: () => ({ status: 'authenticated', data: null }),
    readBalance: () => ({ balance: null, loading: false }),
    refreshBalance: async () => null,
  };
  const queue = new FileQueue(view, (input) => {
    input.hooks.setStage('preparing');
    return new Promise<RunResult>((resolve) => {
      runs.push({
        input,
        async end(refused = false) {
          if (refused) {
            input.hooks.setProcessing(false);
            setCaptureWork('upload', { active: false });
          }
          setCaptureWork('upload', { pending: (count) => count - 1 });
          resolve({ refused });
          await flush();
        },
      });
    });
  });
  const busy = () => [...seen].reverse().find((entry) => entry[0] === 'busy')?.[1];
  return {
    queue,
    runs,
    busy,
    names: () => runs.map((run) => run.input.sourceName),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const files = (names: string[], options = PLAIN): QueuedFile[] => names.map((name) => ({ path: `/home/u/${name}`, name, options }));
const pending = () => captureWorkOf('upload').pending;

beforeEach(() => {
  useTranscriptStore.setState({ isTranscribing: false, fileQueueCount: 0 });
  resetCaptureWork();
});

describe('FileQueue', () => {
  it('runs the files one at a time in order, counting down the unfinished, busy until the last', async () => {
    const h = harness();
    const done = h.queue.add(files(['a.mp3', 'b.mov', 'c.wav']));
    await flush();
    expect(h.names()).toEqual(['a.mp3']);
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: true, fileQueueCount: 3 });
    await h.runs[0]!.end();
    expect(h.names()).toEqual(['a.mp3', 'b.mov']);
    expect(pending()).toBe(2);
    await h.runs[1]!.end();
    await h.runs[2]!.end();
    await done;
    expect(h.busy()).toBe(false);
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
  });

  it('files dropped while it runs join behind those waiting, with the options of their own drop', async () => {
    const h = harness();
    const first = h.queue.add(files(['a.mp3', 'b.mp3']));
    await flush();
    const second = h.queue.add(files(['c.mp3'], TIMED));
    expect(pending()).toBe(3);
    await h.runs[0]!.end();
    await h.runs[1]!.end();
    expect(h.runs[2]!.input).toMatchObject({ sourceName: 'c.mp3', options: TIMED });
    expect(h.runs[1]!.input.options).toEqual(PLAIN);
    expect(h.busy()).toBe(true);
    await h.runs[2]!.end();
    await Promise.all([first, second]);
    expect(h.busy()).toBe(false);
    expect(pending()).toBe(0);
  });

  it.each([
    ['uploading', true],
    ['transcribing', false],
  ] as const)('"Stop queue" while the first of three is %s: the rest never start; aborted: %s', async (stage, aborted) => {
    const h = harness();
    const done = h.queue.add(files(['a.mp3', 'b.mp3', 'c.mp3']));
    await flush();
    h.runs[0]!.input.hooks.setStage(stage);
    h.queue.stop();
    expect(pending()).toBe(1);
    expect(h.runs[0]!.input.signal.aborted).toBe(aborted);
    // A file that ends after the stop is listed but not opened.
    expect(h.runs[0]!.input.hooks.readAutoOpen()).toBe(false);
    await h.runs[0]!.end();
    await done;
    expect(h.names()).toEqual(['a.mp3']);
    expect(pending()).toBe(0);
    expect(h.busy()).toBe(false);
  });

  it('files dropped after "Stop queue" run once the file in hand ends, uncancelled', async () => {
    const h = harness();
    void h.queue.add(files(['a.mp3', 'b.mp3']));
    await flush();
    h.queue.stop();
    void h.queue.add(files(['c.mp3']));
    expect(pending()).toBe(2);
    await h.runs[0]!.end();
    expect(h.names()).toEqual(['a.mp3', 'c.mp3']);
    expect(h.runs[1]!.input.signal.aborted).toBe(false);
    expect(h.runs[1]!.input.hooks.readAutoOpen()).toBe(true);
    await h.runs[1]!.end();
    expect(pending()).toBe(0);
  });

  it('a refusal for lack of time counts the rest off unrun and turns the view idle at once', async () => {
    const h = harness();
    const done = h.queue.add(files(['a.mp3', 'b.mp3', 'c.mp3']));
    await flush();
    await h.runs[0]!.end(true);
    await done;
    expect(h.names()).toEqual(['a.mp3']);
    expect(useTranscriptStore.getState()).toMatchObject({ isTranscribing: false, fileQueueCount: 0 });
    expect(h.busy()).toBe(false);
  });
});
