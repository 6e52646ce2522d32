// The transcription pipeline against the real local service over loopback: real records, storage, jobs and
// balances, with real MP3 files on disk that a fake host reads and "converts" (a copy). Each variant runs one
// recording to a listed transcript; a recording of silence ends in "No audio captured"; a job refused with 403
// opens the paywall with the service's own minutes.
import { act, render, screen } from '@testing-library/react';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { useState, type ReactNode } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import type { FakeHost } from '../../platform/fake-host';
import type { PipelineHooks, RunInput, RunResult, TimeShortfallDialog } from './types';

// The test runner's root is the web folder.
const SERVICE_DIR = path.resolve(process.cwd(), '../tools/local-service');
const MIB = 1_048_576;

let service: ChildProcess;
let origin = '';
let scratch = '';
let recordings = '';
let host: FakeHost;

// The modules read the service origin when they load: they are loaded once it is known.
let pipeline: typeof import('./index');
let store: typeof import('../../shell/store');
let toasts: typeof import('../../shell/toast/toast-store');
let balanceModule: typeof import('../../shell/account/balance');
let notices: typeof import('../views/notices');

async function control(method: string, route: string, body?: unknown): Promise<unknown> {
  const response = await fetch(origin + route, {
    method,
    ...(body === undefined ? {} : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
  });
  expect(response.ok).toBe(true);
  return response.json();
}

/** A recording as the host writes it: 16 kHz mono MP3 at 64 kbit/s. */
function makeRecording(name: string, source: string, seconds: number): string {
  const file = path.join(scratch, name);
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', source, '-t', String(seconds), '-ac', '1', '-ar', '16000', '-b:a', '64k', '-y', file]);
  return file;
}

/** Puts a copy of a recording into the recordings folder, as the host's stop leaves it. */
function intoRecordings(file: string, name: string): string {
  const target = path.join(recordings, name);
  copyFileSync(file, target);
  return target;
}

beforeAll(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'quellary-pipeline-service-'));
  recordings = path.join(scratch, 'recordings');
  mkdirSync(recordings);
  service = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts', '--port', '0', '--storage-dir', path.join(scratch, 'storage')], {
    cwd: SERVICE_DIR,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const first = await new Promise<string>((resolve, reject) => {
    service.once('exit', (code) => reject(new Error(`the local service ended (${code}) before it listened`)));
    createInterface({ input: service.stdout! }).once('line', resolve);
  });
  origin = /^listening on (\S+)$/.exec(first)?.[1] ?? '';
  expect(origin).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);

  vi.stubEnv('VITE_SERVICE_ORIGIN', origin);
  vi.resetModules();
  const platform = await import('../../platform');
  const { createFakeHost } = await import('../../platform/fake-host');
  const session = await import('../../shell/session');
  pipeline = await import('./index');
  store = await import('../../shell/store');
  toasts = await import('../../shell/toast/toast-store');
  balanceModule = await import('../../shell/account/balance');
  notices = await import('../views/notices');

  host = createFakeHost({
    answers: {
      get_file_size_mb: ({ filePath }) => statSync(String(filePath)).size / MIB,
      get_recordings_dir_path: () => recordings,
      'plugin:fs|read_file': ({ path: file }) => {
        const bytes = readFileSync(String(file));
        return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      },
      convert_uploaded_file: ({ sourcePath }) => {
        const name = `${path.parse(String(sourcePath)).name}.mp3`;
        copyFileSync(String(sourcePath), path.join(recordings, name));
        return name;
      },
    },
  });
  platform.setHostBridge(host);
  platform.setSecretStore(platform.createMemorySecretStore());
  session.saveSession({ token: 'local-token-kite', userId: 'user-kite', email: 'kite@quellary.test', name: 'Kai Kite', image: null, plan: 'kite' });
}, 120_000);

afterAll(async () => {
  if (service && service.exitCode === null) {
    const ended = new Promise((resolve) => service.once('exit', resolve));
    service.kill('SIGTERM');
    await ended;
  }
  vi.unstubAllEnvs();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Generous waits: on a loaded machine the service and the converter share two cores with the other test files.
beforeEach(async () => {
  await control('POST', '/__control/reset');
  await control('PATCH', '/__control', { jobs: { queuedMs: 0, processingMs: 0 } });
  localStorage.removeItem('quellary_local_recordings');
  store.useTranscriptStore.setState({ recordings: [], selectedTranscript: null });
  toasts.dismissToast();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
}, 30_000);

/** A view around a run: the balance of the real service, and the insufficient-time paywall it would open. */
function ViewHost({ children, onHooks }: { children?: ReactNode; onHooks: (hooks: PipelineHooks) => void }) {
  const { balance, loading, refreshBalance } = balanceModule.useBalance();
  const [shortfall, setShortfall] = useState<TimeShortfallDialog | null>(null);
  onHooks({
    setProcessing: () => {},
    setStage: () => {},
    askLongFile: async () => true,
    showTimeShortfall: setShortfall,
    showLimit: () => {},
    holdAbortController: () => {},
    readAutoOpen: () => true,
    readAuth: () => ({
      status: 'authenticated',
      data: { user: { id: 'user-kite', email: 'kite@quellary.test', name: 'Kai Kite', image: null, plan: 'kite' } },
    }),
    readBalance: () => ({ balance, loading }),
    refreshBalance,
  });
  return (
    <>
      {children}
      <notices.InsufficientTimeDialog
        isOpen={shortfall !== null}
        onClose={() => setShortfall(null)}
        fileName={shortfall?.fileName ?? ''}
        fileDuration={shortfall?.fileDuration ?? 0}
        remainingTime={shortfall?.remainingTime ?? 0}
        userPlan={balanceModule.planOf(balance)}
      />
    </>
  );
}

/** Mounts the view with its balance loaded and runs one recording or file through the pipeline. */
async function runInView(make: (hooks: PipelineHooks) => RunInput): Promise<RunResult> {
  let hooks: PipelineHooks | null = null;
  render(
    <balanceModule.BalanceProvider>
      <ViewHost onHooks={(h) => (hooks = h)} />
    </balanceModule.BalanceProvider>,
  );
  await vi.waitFor(() => expect(hooks?.readBalance().loading).toBe(false), { timeout: 10_000 });
  // The hooks of the latest render: they read the balance and state as they stand.
  const latest: PipelineHooks = {
    setProcessing: (on) => hooks!.setProcessing(on),
    setStage: (stage) => hooks!.setStage(stage),
    askLongFile: () => hooks!.askLongFile(),
    showTimeShortfall: (values) => act(() => hooks!.showTimeShortfall(values)),
    showLimit: () => hooks!.showLimit(),
    holdAbortController: (controller) => hooks!.holdAbortController(controller),
    readAutoOpen: () => hooks!.readAutoOpen(),
    readAuth: () => hooks!.readAuth(),
    readBalance: () => hooks!.readBalance(),
    refreshBalance: () => hooks!.refreshBalance(),
  };
  let result: RunResult = { refused: false };
  await act(async () => {
    result = await pipeline.runTranscriptionPipeline(make(latest));
  });
  return result;
}

const OPTIONS = { transcriptionLanguage: 'auto', outputFormat: 'plain', enableDiarization: false } as const;
const listed = () => store.useTranscriptStore.getState().recordings;
const localMap = () => JSON.parse(localStorage.getItem('quellary_local_recordings') ?? '{}') as Record<string, unknown>;

describe('a recording through the real service', () => {
  let tone: string;
  let silence: string;
  beforeAll(() => {
    tone = makeRecording('tone.mp3', 'sine=frequency=440:sample_rate=16000', 20);
    silence = makeRecording('silence.mp3', 'anullsrc=r=16000:cl=mono', 5);
  }, 60_000);

  it.each([
    ['desktop_mic', 'Mic 2026-12-15 10-00-00.mp3'],
    ['desktop_live', 'Desktop 2026-12-15 10-05-00.mp3'],
    ['desktop_upload', 'interview.mp3'],
  ] as const)('%s: from the MP3 to a listed transcript', async (variant, name) => {
    const mp3 = variant === 'desktop_upload' ? path.join(scratch, name) : intoRecordings(tone, name);
    if (variant === 'desktop_upload') copyFileSync(tone, mp3);
    host.answer('stop_mic_recording', { value: mp3 });
    const seconds = Math.floor(statSync(tone).size / 8000);
    await runInView((hooks) =>
      variant === 'desktop_mic'
        ? { variant, options: OPTIONS, hooks }
        : variant === 'desktop_live'
          ? { variant, options: OPTIONS, hooks, mp3Path: mp3, durationSeconds: 20, sizeMb: statSync(mp3).size / MIB }
          : { variant, options: OPTIONS, hooks, sourcePath: mp3, sourceName: 'interview (final).mp3', signal: new AbortController().signal },
    );

    const entry = listed()[0];
    const recordName = variant === 'desktop_upload' ? 'interview (final).mp3' : name;
    expect(entry).toMatchObject({ name: recordName, hasTranscript: true, transcriptText: `Local transcript of ${recordName}.` });
    expect(localMap()).toEqual({ [name]: { status: 'uploaded' } });
    expect(store.useTranscriptStore.getState().selectedTranscript?.id).toBe(entry?.id);
    // The service has the audio under the record, and charged the length the pipeline reported.
    const { transcript } = (await (await fetch(`${origin}/api/transcripts/${entry?.id}`, { headers: { Authorization: 'Bearer local-token-kite' } })).json()) as {
      transcript: Record<string, unknown>;
    };
    expect(transcript['original_file_url']).toMatch(new RegExp(`^${origin}/uploads/`));
    const durationSeconds = variant === 'desktop_live' ? 20 : seconds;
    expect(transcript['duration']).toBeCloseTo(durationSeconds / 3600, 10);
    const { balances } = (await control('GET', '/__control')) as { balances: Record<string, { transcription_minutes_remaining: number }> };
    expect(balances['kite']?.transcription_minutes_remaining).toBeCloseTo(1800 - durationSeconds / 60, 6);
  }, 60_000);

  it('a recording of silence ends in "No audio captured" with nothing listed', async () => {
    host.answer('stop_mic_recording', { value: intoRecordings(silence, 'Mic silent.mp3') });
    await runInView((hooks) => ({ variant: 'desktop_mic', options: OPTIONS, hooks }));
    expect(toasts.currentToasts().map((t) => [t.title, t.variant])).toEqual([['No audio captured', 'destructive']]);
    expect(listed()).toEqual([]);
    expect(localMap()).toEqual({});
  }, 60_000);

  it('a job refused with 403 opens the paywall with the minutes the service gave', async () => {
    await control('PATCH', '/__control', { balances: { kite: { transcription_minutes_remaining: 0.2 } } });
    copyFileSync(tone, path.join(scratch, 'lecture.mp3'));
    const result = await runInView((hooks) => ({
      variant: 'desktop_upload',
      options: OPTIONS,
      hooks,
      sourcePath: path.join(scratch, 'lecture.mp3'),
      sourceName: 'lecture.mp3',
      signal: new AbortController().signal,
    }));
    expect(result).toEqual({ refused: true });
    const dialog = await screen.findByRole('dialog');
    const seconds = Math.floor(statSync(tone).size / 8000);
    expect(dialog.textContent).toContain(
      `This file is ${(seconds / 60).toFixed(1)} minutes long, but you only have 0.2 minutes remaining this month.`,
    );
    expect(dialog.textContent).toContain('Top up your balance now:');
    expect(listed()).toEqual([expect.objectContaining({ name: 'lecture.mp3', errorMessage: 'Not enough transcription time', status: 'pending_upload' })]);
  }, 60_000);
});
