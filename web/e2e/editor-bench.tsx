// A page of the browser tests' own build only: the transcript editor in a card of the dashboard's size, and
// the same transcript put into plain paragraphs beside it, with timers for what the editor benchmark measures.
import '../shell/theme.css';

import { createRoot, type Root } from 'react-dom/client';

import { buildDocx } from '../library/editor/export/docx';
import { buildPdf } from '../library/editor/export/pdf';
import { TranscriptEditor } from '../library/editor/transcript-editor';
import { BalanceProvider } from '../shell/account/balance';
import { useTranscriptStore } from '../shell/store';
import { painted, until } from './bench-frames';
import { longTranscript } from './long-transcript';

declare global {
  interface Window {
    __editorBench: typeof bench;
  }
}

// Every request to the service succeeds at once, so that a save measures the editor's own work; the fonts
// come from the page's own files.
const pageFetch = window.fetch.bind(window);
window.fetch = (input, init) =>
  String(input).includes('/fonts/') ? pageFetch(input, init) : Promise.resolve(new Response(null, { status: 200 }));

const root = document.getElementById('root') as HTMLElement;
root.style.cssText = 'width: 900px; height: 760px; display: flex; gap: 16px;';
const card = document.createElement('div');
card.className = '@container h-full w-[620px] bg-muted p-2';
const plain = document.createElement('div');
plain.className = 'h-full flex-1 overflow-y-auto text-sm leading-7 text-foreground';
root.append(card, plain);

let reactRoot: Root | null = null;

const bench = {
  segments: 10_000,

  /** The transcript's lines as paragraphs of text. */
  async plainDom(): Promise<number> {
    const { text } = longTranscript(bench.segments);
    plain.replaceChildren();
    await painted();
    const started = performance.now();
    const fragment = document.createDocumentFragment();
    for (const line of text.split('\n')) {
      if (line === '') continue;
      const p = document.createElement('p');
      p.className = 'my-2';
      p.textContent = line;
      fragment.append(p);
    }
    plain.append(fragment);
    await painted();
    const elapsed = performance.now() - started;
    plain.replaceChildren();
    return elapsed;
  },

  /** The editor mounted once, waiting for a transcript. */
  async mountEditor(): Promise<void> {
    reactRoot = createRoot(card);
    // The toolbar's controls read the balance; with every request answered empty it stays unknown.
    reactRoot.render(
      <BalanceProvider>
        <TranscriptEditor />
      </BalanceProvider>,
    );
    await until('editor', () => card.querySelector('.ProseMirror') !== null);
    await painted();
  },

  /** From the selection to the first paint of the editor with every chip. */
  async editorLoad(run: number): Promise<number> {
    const { text, segments, duration } = longTranscript(bench.segments);
    useTranscriptStore.getState().setSelectedTranscript(null);
    await until('editor', () => card.querySelector('.ProseMirror')?.textContent === 'Ready for your next transcript.');
    await painted();
    const started = performance.now();
    useTranscriptStore.getState().setSelectedTranscript({
      id: `bench-${run}`,
      filename: 'Bench.mp3',
      transcript_text: text,
      raw_transcript_with_timestamps: segments,
      duration,
      audio_url: 'https://audio.invalid/bench.mp3',
    });
    await until('editor', () => card.querySelectorAll('.node-timestamp').length === bench.segments);
    await painted();
    return performance.now() - started;
  },

  /** The Save button: the document to text and the request. */
  async save(): Promise<number> {
    const button = [...card.querySelectorAll('button')].find((b) => b.textContent === 'Save') as HTMLButtonElement;
    const started = performance.now();
    button.click();
    await until('editor', () => button.textContent === 'Save' && !button.disabled);
    return performance.now() - started;
  },

  async pdf(): Promise<number> {
    const { text } = longTranscript(bench.segments);
    const started = performance.now();
    const result = await buildPdf(text, 'Bench');
    if (!result.blob) throw new Error(result.error);
    return performance.now() - started;
  },

  async docx(): Promise<number> {
    const { text } = longTranscript(bench.segments);
    const started = performance.now();
    await buildDocx(text);
    return performance.now() - started;
  },
};

window.__editorBench = bench;
