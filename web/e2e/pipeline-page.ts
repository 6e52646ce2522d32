// A page script of the full-stack tests only, built on its own (vite.pipeline-page.config.ts) against the local
// service of the run and put into the real program's page: it signs in and runs files through the transcription
// pipeline with the real host (conversion, sizes, reading the MP3), then shows what was listed, for the record.
// Nothing of it is part of the program's build.
import { createMemorySecretStore, setSecretStore } from '../platform';
import { runTranscriptionPipeline, type PipelineHooks, type RunBalance } from '../capture/pipeline';
import { readLocalRecordings } from '../capture/upload';
import { apiFetch, saveSession, type SessionUser } from '../shell/session';
import { useTranscriptStore } from '../shell/store';
import { currentToasts } from '../shell/toast/toast-store';

let balance: RunBalance | null = null;

async function refreshBalance(): Promise<RunBalance | null> {
  const response = await apiFetch('/api/user/balance', { cache: 'no-store' });
  if (!response.ok) return null;
  balance = (await response.json()) as RunBalance;
  return balance;
}

async function signIn(user: SessionUser): Promise<void> {
  setSecretStore(createMemorySecretStore());
  saveSession(user);
  await refreshBalance();
}

const stages: string[] = [];
const dialogs: unknown[] = [];

const hooks: PipelineHooks = {
  setProcessing: () => {},
  setStage: (stage) => stages.push(stage),
  askLongFile: async () => true,
  showTimeShortfall: (values) => dialogs.push(['shortfall', values]),
  showLimit: () => dialogs.push(['limit']),
  holdAbortController: () => {},
  readAutoOpen: () => true,
  readAuth: () => ({ status: 'authenticated', data: { user: { id: 'e2e', email: null, name: null, image: null, plan: 'kite' } } }),
  readBalance: () => ({ balance, loading: false }),
  refreshBalance,
};

/** Shows the listed transcripts over the page, so that a screenshot records the outcome. */
function show(): void {
  let panel = document.getElementById('pipeline-e2e');
  if (!panel) {
    panel = document.createElement('div');
    panel.id = 'pipeline-e2e';
    panel.style.cssText =
      'position:fixed;inset:24px;z-index:99999;overflow:auto;padding:16px;border-radius:8px;' +
      'background:hsl(223 21% 13%);color:hsl(0 0% 90%);font:14px/1.5 sans-serif';
    document.body.append(panel);
  }
  const rows = useTranscriptStore
    .getState()
    .recordings.map((entry) => `<li><b>${escape(entry.name ?? '')}</b>: ${escape(entry.transcriptText ?? entry.errorMessage ?? '')}</li>`);
  panel.innerHTML = `<h2>Transcripts listed</h2><ul>${rows.join('')}</ul>`;
}

function escape(text: string): string {
  return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
}

async function runFile(sourcePath: string, sourceName: string) {
  stages.length = 0;
  dialogs.length = 0;
  const result = await runTranscriptionPipeline({
    variant: 'desktop_upload',
    options: { transcriptionLanguage: 'auto', outputFormat: 'plain', enableDiarization: false },
    hooks,
    sourcePath,
    sourceName,
    signal: new AbortController().signal,
  });
  show();
  return {
    ...result,
    stages: [...stages],
    dialogs: [...dialogs],
    recordings: useTranscriptStore.getState().recordings,
    map: readLocalRecordings(),
    toasts: currentToasts().map((t) => [t.title, t.description]),
  };
}

declare global {
  interface Window {
    __quellaryPipelineE2E?: { signIn: typeof signIn; runFile: typeof runFile };
  }
}

window.__quellaryPipelineE2E = { signIn, runFile };
