import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createMemorySecretStore, setHostBridge, setSecretStore } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import type { RecorderState } from '../../capture/views';
import { SERVICE_ORIGIN } from '../../shell/config';
import { clearSession, saveSession } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { AppLayout } from './app-layout';
import { Dashboard } from './dashboard';
import { DashboardTabProvider, initialDashboardTab, useDashboardTab } from './dashboard-tab';
import { SectionCard } from './section-card';

// Recorder views that report what a test tells them, and count their mounts.
const views = vi.hoisted(() => ({
  mounts: { upload: 0, microphone: 0, systemAudio: 0, editor: 0, ai: 0 },
  report: {} as Partial<Record<'microphone' | 'systemAudio', (state: RecorderState) => void>>,
}));
vi.mock('../../capture/views', async () => {
  const { useEffect } = await import('react');
  const recorder = (tab: 'microphone' | 'systemAudio') =>
    function Recorder({ onRecordingStateChange }: { onRecordingStateChange?: (state: RecorderState) => void }) {
      useEffect(() => {
        views.mounts[tab]++;
        views.report[tab] = (state) => onRecordingStateChange?.(state);
        onRecordingStateChange?.('idle');
      }, []);
      return <div data-testid={tab} />;
    };
  return {
    UploadZone() {
      useEffect(() => void views.mounts.upload++, []);
      return <div data-testid="upload" />;
    },
    MicControls: recorder('microphone'),
    SystemAudio: recorder('systemAudio'),
  };
});
vi.mock('../../library/editor/transcript-editor', async () => {
  const { useEffect } = await import('react');
  return {
    TranscriptEditor() {
      useEffect(() => void views.mounts.editor++, []);
      return <p>the editor</p>;
    },
  };
});

let host: FakeHost;
let balance: unknown;

beforeEach(() => {
  vi.useFakeTimers();
  views.mounts = { upload: 0, microphone: 0, systemAudio: 0, editor: 0, ai: 0 };
  balance = { plan: 'kite', transcription_minutes_remaining: 60, ai_credits_remaining: 5 };
  setSecretStore(createMemorySecretStore());
  saveSession({ token: 'tok', userId: 'u1', email: 'ada@example.test', name: 'Ada', image: null, plan: 'plover' });
  host = createFakeHost();
  setHostBridge(host);
  useTranscriptStore.setState({ selectedTranscript: null, playerControls: null, recordings: [] });
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => (balance === 'fail' ? new Response('', { status: 500 }) : new Response(JSON.stringify(balance)))),
  );
  vi.spyOn(console, 'error').mockImplementation(() => {});
  window.innerWidth = 1280;
  window.innerHeight = 800;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHostBridge(null);
  clearSession();
});

const settle = () => act(async () => vi.advanceTimersByTimeAsync(0));
const USER = { name: 'Ada', image: null, email: 'ada@example.test' };

async function renderFrame() {
  const view = render(
    <AppLayout user={USER}>
      <Dashboard />
    </AppLayout>,
  );
  await settle();
  return view;
}
const nav = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const captureTitle = () => screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent).find((t) => t !== 'Transcribe:');
const dot = () => document.querySelector('[data-recording-dot]');

describe('the dashboard tab', () => {
  it.each([
    [767, 1000, 'microphone'],
    [899, 499, 'microphone'],
    [899, 500, 'upload'],
    [900, 400, 'upload'],
    [1280, 800, 'upload'],
  ])('opens a %d x %d window on %s', (width, height, tab) => {
    expect(initialDashboardTab(width, height)).toBe(tab);
  });

  it('takes the window size at mount only, and is required by its hook', () => {
    window.innerWidth = 700;
    const { result } = renderHook(() => useDashboardTab(), { wrapper: DashboardTabProvider });
    window.innerWidth = 1400;
    window.dispatchEvent(new Event('resize'));
    expect(result.current.activeTab).toBe('microphone');
    expect(() => renderHook(() => useDashboardTab())).toThrow('useDashboardTab must be used within DashboardTabProvider');
  });
});

describe('the capture card', () => {
  it('follows the sidebar, keeping every capture view mounted; the brand selects the upload view', async () => {
    await renderFrame();
    expect(captureTitle()).toBe('Files');
    nav('Microphone audio');
    expect(captureTitle()).toBe('Microphone audio');
    nav('Live recording');
    expect(captureTitle()).toBe('Live recording');
    expect(screen.getByTestId('upload').parentElement?.className).toContain('hidden');
    expect(screen.getByTestId('systemAudio').parentElement?.className).not.toContain('hidden');
    fireEvent.click(screen.getByRole('button', { name: /^Quellary$/ }));
    expect(captureTitle()).toBe('Files');
    expect(views.mounts).toMatchObject({ upload: 1, microphone: 1, systemAudio: 1 });
  });

  it('shows the recording dot of the shown recorder only: fading while recording, steady while paused', async () => {
    await renderFrame();
    nav('Microphone audio');
    expect(dot()).toBeNull();
    act(() => views.report.microphone?.('recording'));
    expect(dot()?.className).toContain('mic-recording-dot--active');
    act(() => views.report.microphone?.('paused'));
    expect(dot()?.className).toContain('mic-recording-dot');
    expect(dot()?.className).not.toContain('--active');
    act(() => views.report.microphone?.('recording'));
    fireEvent.click(screen.getByRole('button', { name: /^Files/ }));
    expect(dot()).toBeNull();
    nav('Live recording');
    expect(dot()).toBeNull();
    nav('Microphone audio');
    expect(dot()).not.toBeNull();
    act(() => views.report.microphone?.('idle'));
    expect(dot()).toBeNull();
  });
});

describe('the transcript card', () => {
  it('mounts the open tab only, opening on the editor', async () => {
    await renderFrame();
    expect(screen.getByText('the editor')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'AI (Summarize & Ask)' }));
    expect(screen.queryByText('the editor')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Editor' }));
    expect(views.mounts.editor).toBe(2);
  });

  it('draws the plain card for the tab variant without tabs', () => {
    render(<SectionCard variant="with-tabs" title="Plain" subtitle="as the default" />);
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getByText('Plain').tagName).toBe('H3');
  });
});

describe('the player', () => {
  it('publishes its controls while the dashboard is mounted', async () => {
    const view = await renderFrame();
    const controls = useTranscriptStore.getState().playerControls;
    expect(controls).not.toBeNull();
    view.rerender(
      <AppLayout user={USER}>
        <Dashboard />
      </AppLayout>,
    );
    expect(useTranscriptStore.getState().playerControls).toBe(controls);
    view.unmount();
    expect(useTranscriptStore.getState().playerControls).toBeNull();
  });

  it.each([
    ['with text', 'Some words.', 'Audio expired'],
    ['without text', '', 'Audio unavailable'],
  ])('has no source for a transcript without audio %s', async (_case, text, overlay) => {
    await renderFrame();
    act(() => useTranscriptStore.getState().setSelectedTranscript({ id: 't1', transcript_text: text }));
    expect(screen.getByText(overlay)).toBeTruthy();
  });

  it('follows the selection from a transcript with audio to one without', async () => {
    await renderFrame();
    act(() => useTranscriptStore.getState().setSelectedTranscript({ id: 't1', transcript_text: 'Words.', audio_url: 'https://audio.test/t1.mp3' }));
    expect(screen.queryByText('Audio expired')).toBeNull();
    act(() => useTranscriptStore.getState().setSelectedTranscript({ id: 't2', transcript_text: 'Words.' }));
    expect(screen.getByText('Audio expired')).toBeTruthy();
  });
});

describe('the accuracy banner', () => {
  it.each([
    ['heron', true],
    ['HERON', true],
    ['kite', false],
    ['wren', false],
    ['plover', false],
    [undefined, false],
  ])('for plan %s', async (plan, precise) => {
    balance = { plan };
    await renderFrame();
    expect(Boolean(screen.queryByText('You are using a Heron high-precision model.'))).toBe(precise);
    expect(Boolean(screen.queryByRole('button', { name: 'Heron' }))).toBe(!precise);
  });

  it('waits for the first balance, counts a failed one as plover, and opens the upgrade page', async () => {
    let answer: () => void = () => {};
    const answered = new Promise<void>((resolve) => (answer = resolve));
    vi.mocked(fetch).mockImplementation(async () => {
      await answered;
      return new Response('', { status: 500 });
    });
    render(
      <AppLayout user={USER}>
        <Dashboard />
      </AppLayout>,
    );
    await settle();
    expect(screen.queryByText(/Your plan's model/)).toBeNull();
    answer();
    await settle();
    host.answer('open_in_browser', { error: 'URL contains forbidden characters' });
    fireEvent.click(screen.getByRole('button', { name: 'Heron' }));
    await settle();
    expect(host.calls.find((c) => c.cmd === 'open_in_browser')?.args).toEqual({
      url: `${SERVICE_ORIGIN}/upgrade?from=desktop_accuracy_banner`,
    });
    expect(console.error).toHaveBeenCalledWith('The browser could not be opened:', 'URL contains forbidden characters');
  });
});

describe('the plan button', () => {
  const block = () => within(document.querySelector('aside') as HTMLElement);

  it.each([
    ['a wren trial', { plan: 'wren', trial_ends_at: '2030-01-01' }, 'Activate full plan now'],
    ['a plover with a trial date', { plan: 'plover', trial_ends_at: '2030-01-01' }, 'Upgrade from $10/mo'],
    ['a wren plan', { plan: 'wren' }, 'Upgrade your plan'],
    ['no plan in the balance', {}, 'Upgrade from $10/mo'],
    ['a kite plan', { plan: 'kite' }, null],
    ['a heron plan', { plan: 'heron' }, null],
    ['a cancelled kite trial', { plan: 'kite', trial_ends_at: '2030-01-01', trial_cancelled: true }, null],
  ])('for %s', async (_case, fields, label) => {
    balance = fields;
    await renderFrame();
    const buttons = block()
      .queryAllByRole('button')
      .map((b) => b.textContent)
      .filter((text) => /^(Activate|Upgrade)/.test(text ?? ''));
    expect(buttons).toEqual(label ? [label] : []);
  });

  it('opens the upgrade page in the browser', async () => {
    balance = { plan: 'plover' };
    await renderFrame();
    fireEvent.click(block().getByRole('button', { name: /^Upgrade/ }));
    await settle();
    expect(host.calls.find((c) => c.cmd === 'open_in_browser')?.args).toEqual({ url: `${SERVICE_ORIGIN}/upgrade?from=desktop_sidebar` });
  });
});
