import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { useTranscriptStore, type SelectedTranscript } from '../../shell/store';
import { AIFeaturesPanel } from './ai-features-panel';

const mocks = vi.hoisted(() => ({
  toast: vi.fn(),
  capture: vi.fn(),
  report: vi.fn(),
  auth: { status: 'authenticated' as string },
  balance: { value: { plan: 'kite', ai_credits_remaining: 50 } as Record<string, unknown> | null },
  balanceLoading: { value: false },
  refreshed: { value: null as Record<string, unknown> | null },
  parses: { count: 0 },
}));

// The real markdown renderer, its parses counted, with formulas rendered in a worker thread.
vi.mock('react-markdown', async (importOriginal) =>
  (await import('../../test/counting-markdown')).countingMarkdown(await importOriginal(), () => (mocks.parses.count += 1)),
);
vi.mock('./formula-worker-start', async () => ({ startFormulaWorker: (await import('../../test/node-formula-worker.mjs')).nodeFormulaWorker }));
vi.mock('../../shell/toast', () => ({ toast: mocks.toast, useToast: () => ({ toast: mocks.toast }) }));
vi.mock('../../shell/reporting/analytics', () => ({ analytics: { capture: mocks.capture } }));
vi.mock('../../shell/reporting', () => ({ reportFeatureError: mocks.report }));
vi.mock('../../shell/session', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../shell/session')>()),
  useAuthStatus: () => ({ status: mocks.auth.status, data: null }),
}));
vi.mock('../../shell/account/balance', () => ({
  planOf: (balance: { plan?: string } | null) => balance?.plan ?? 'plover',
  useBalance: () => ({
    balance: mocks.balance.value,
    loading: mocks.balanceLoading.value,
    refreshBalance: async () => {
      if (mocks.refreshed.value) mocks.balance.value = mocks.refreshed.value;
      return mocks.refreshed.value;
    },
  }),
}));
vi.mock('../../shell/account/paywall', () => ({
  LimitReachedDialog: ({ isOpen, isInsufficient, limitType }: { isOpen: boolean; isInsufficient?: boolean; limitType: string }) =>
    isOpen ? <div role="alertdialog">{`${limitType}: ${isInsufficient ? 'Not enough AI credits' : 'AI credits exhausted'}`}</div> : null,
}));
vi.mock('../../capture/options', () => ({
  LanguageSelect: ({ defaultValue, onLanguageChange, disabled }: { defaultValue?: string; onLanguageChange: (code: string) => void; disabled?: boolean }) => (
    <select aria-label="AI response language" defaultValue={defaultValue} disabled={disabled} onChange={(event) => onLanguageChange(event.target.value)}>
      {['en', 'es', 'de'].map((code) => (
        <option key={code} value={code}>
          {code}
        </option>
      ))}
    </select>
  ),
}));

type Reply = { status?: number; body: unknown } | Error;
type Route = (body: Record<string, unknown>) => Reply | Promise<Reply>;
let routes: Record<string, Route>;
let sent: Array<{ route: string; body: Record<string, unknown> }>;

const generation = (id: string, language = 'en', extra: Record<string, unknown> = {}) => ({
  id,
  summary: `Summary ${id}`,
  key_timestamps: [],
  generated_at: '2026-01-01T00:00:00.000Z',
  language,
  conversations: [],
  ...extra,
});

const T1: SelectedTranscript = { id: 't1', transcript_text: 'Hello there, this is a talk.', filename: 'talk.mp3' };

beforeEach(() => {
  routes = {};
  sent = [];
  mocks.auth.status = 'authenticated';
  mocks.balance.value = { plan: 'kite', ai_credits_remaining: 50 };
  mocks.balanceLoading.value = false;
  mocks.refreshed.value = null;
  localStorage.clear();
  useTranscriptStore.setState({ selectedTranscript: T1, playerControls: null, recordings: [] });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const route = `${init.method ?? 'GET'} ${url.slice(SERVICE_ORIGIN.length)}`;
      const body = init.body ? (JSON.parse(init.body as string) as Record<string, unknown>) : {};
      sent.push({ route, body });
      const handler = routes[route];
      const reply = handler ? await handler(body) : { status: 404, body: { error: 'no route' } };
      if (reply instanceof Error) throw reply;
      return new Response(JSON.stringify(reply.body), { status: reply.status ?? 200 });
    }),
  );
  vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: vi.fn(async () => {}) } });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  mocks.parses.count = 0;
  vi.unstubAllGlobals();
  mocks.toast.mockReset();
  mocks.capture.mockReset();
  mocks.report.mockReset();
});

const listed = (id: string, list: unknown[]) =>
  (routes[`GET /api/transcripts/${id}/ai-generations`] = () => ({ body: { ai_generations: list } }));
const jobCompletes = (result: unknown) => {
  routes['POST /api/summarize-job'] = () => ({ body: { job_id: 'job-1' } });
  routes['GET /api/ai-job-status/job-1'] = () => ({ body: { status: 'completed', result } });
};
const answers = (answer: string) => (routes['POST /api/ai/chat'] = () => ({ body: { answer } }));
const posted = (path: string) => sent.filter((request) => request.route === `POST ${path}`);
// The renderer of summaries and answers is a module of its own, loaded the first time one is shown: on a machine
// loaded many times over its cores that takes seconds, so a wait for rendered markdown lasts as long as the test
// may (the suite's 30 s, less a margin for the failure's report).
const RENDERER_WAIT = { timeout: 25_000 };

const generate = async () => fireEvent.click(await screen.findByRole('button', { name: 'Generate' }));
const ask = async (question: string) => {
  fireEvent.change(await screen.findByRole('textbox', { name: 'Question' }), { target: { value: question } });
  fireEvent.click(screen.getByRole('button', { name: 'Send question' }));
};

describe('AIFeaturesPanel: what it shows', () => {
  it.each([
    ['while the sign-in status loads', () => (mocks.auth.status = 'loading'), 'ai-placeholder'],
    [
      'while the first balance load runs',
      () => {
        mocks.balance.value = null;
        mocks.balanceLoading.value = true;
      },
      'ai-placeholder',
    ],
    ['when the balance could not be loaded', () => (mocks.balance.value = null), 'ai-start-screen'],
    ['without a selected transcript', () => useTranscriptStore.setState({ selectedTranscript: null }), 'ai-empty'],
  ])('%s', async (_name, arrange, viewName) => {
    arrange();
    listed('t1', []);
    const { container } = render(<AIFeaturesPanel />);
    expect(container.querySelector(`[data-view="${viewName}"]`)).not.toBeNull();
    if (viewName === 'ai-empty') {
      expect(screen.getByText('No transcript selected')).toBeTruthy();
      expect(screen.getByText('Select a transcript from the list to view AI-powered insights')).toBeTruthy();
      expect(sent).toEqual([]);
    }
  });

  it('keeps the picker and Generate off for a transcript without text', async () => {
    useTranscriptStore.setState({ selectedTranscript: { id: 't1', transcript_text: '' } });
    listed('t1', []);
    render(<AIFeaturesPanel />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate' })).toHaveProperty('disabled', true));
    expect(screen.getByRole('combobox', { name: 'AI response language' })).toHaveProperty('disabled', true);
  });

  it('lists three generations with dividers, follows the latest language and asks about the latest one', async () => {
    listed('t1', [generation('g1'), generation('g2', 'de'), generation('g3', 'es')]);
    answers('Because **so**');
    render(<AIFeaturesPanel />);
    expect(await screen.findByText('Generation 2 • German')).toBeTruthy();
    expect(screen.getByText('Generation 3 • Spanish')).toBeTruthy();
    expect(screen.queryByText(/^Generation 1/)).toBeNull();

    await ask('  Why?  ');
    await waitFor(() => expect(posted('/api/ai/chat')).toHaveLength(1));
    expect(posted('/api/ai/chat')[0]?.body).toEqual({ transcript_id: 't1', generation_id: 'g3', question: 'Why?', language: 'es' });
    const third = document.querySelector('[data-generation-index="2"]') as HTMLElement;
    expect(await within(third).findByText('Why?')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Question' })).toHaveProperty('value', ''));

    // The start screen, shown again, offers the language the latest generation set.
    fireEvent.click(screen.getByRole('button', { name: /return/ }));
    expect((screen.getByRole('combobox', { name: 'AI response language' }) as HTMLSelectElement).value).toBe('es');
  });

  it('shows key moments with their clock labels, and a click seeks the player and plays', async () => {
    const player = { seekTo: vi.fn(), play: vi.fn(), pause: vi.fn(), getCurrentTime: () => 0 };
    useTranscriptStore.setState({ playerControls: player });
    const moments = [
      { time: '12', description: '' },
      { time: 59.9, description: 'Almost a minute' },
      { time: 3600, description: 'An hour' },
      { time: 36000, description: 'Ten hours' },
    ];
    listed('t1', [generation('g1', 'en', { key_timestamps: moments })]);
    render(<AIFeaturesPanel />);
    const rows = await screen.findAllByRole('button', { name: /No description|Almost|An hour|Ten hours/ });
    expect(rows.map((row) => row.textContent)).toEqual(['0:00No description', '0:59Almost a minute', '1:00:00An hour', '10:00:00Ten hours']);
    fireEvent.click(rows[0] as HTMLElement);
    expect(player.seekTo).toHaveBeenCalledWith(0);
    expect(player.play).toHaveBeenCalled();
  });

  it('parses each summary and answer once while the panel renders again for typing and copying', async () => {
    const conversation = { id: 'c1', question: 'Why?', answer: 'Because **so**', created_at: '2026-01-01T00:00:00.000Z' };
    listed('t1', [generation('g1', 'en', { summary: 'A *short* summary', conversations: [conversation] })]);
    render(<AIFeaturesPanel />);
    expect(await screen.findByText('so', {}, RENDERER_WAIT)).toBeTruthy();
    expect(await screen.findByText('short', {}, RENDERER_WAIT)).toBeTruthy();
    const parsed = mocks.parses.count;
    expect(parsed).toBe(2);

    const box = screen.getByRole('textbox', { name: 'Question' });
    for (const typed of ['H', 'Ho', 'How', 'How so']) fireEvent.change(box, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Copy summary' }));
    await waitFor(() => expect(navigator.clipboard.writeText).toHaveBeenCalled());
    expect(box).toHaveProperty('value', 'How so');
    expect(mocks.parses.count).toBe(parsed);
  });

  it('copies a summary as the renderer reads it', async () => {
    listed('t1', [generation('g1', 'en', { summary: 'Costs $5 and \\(x^2\\)' })]);
    render(<AIFeaturesPanel />);
    fireEvent.click(await screen.findByRole('button', { name: 'Copy summary' }));
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith('Costs \\$5 and $x^2$');
  });
});

describe('AIFeaturesPanel: generating', () => {
  it('with no credits left records the press, opens the used-up paywall and sends nothing', async () => {
    mocks.balance.value = { plan: 'wren', ai_credits_remaining: 0 };
    listed('t1', []);
    render(<AIFeaturesPanel />);
    await generate();
    expect(mocks.capture).toHaveBeenCalledWith('ai_generate_clicked');
    expect(screen.getByRole('alertdialog').textContent).toBe('ai_credits: AI credits exhausted');
    expect(posted('/api/summarize-job')).toEqual([]);
  });

  it('makes a generation of its own id when the job names none, and questions send that id', async () => {
    listed('t1', []);
    jobCompletes({ usage: { summary: 'Made **here**', timestamps: [] } });
    answers('ok');
    render(<AIFeaturesPanel />);
    await generate();
    expect(await screen.findByText('Summary')).toBeTruthy();
    expect(posted('/api/summarize-job')[0]?.body).toEqual({ transcript_id: 't1', language: 'en' });
    expect(document.querySelector('[data-card="key-moments"]')).toBeNull();
    await ask('Next?');
    await waitFor(() => expect(posted('/api/ai/chat')).toHaveLength(1));
    expect(posted('/api/ai/chat')[0]?.body['generation_id']).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ['too short', { status: 422, body: { too_short: true } }, 'toast', { title: 'The transcript is too short', description: "It won't be summarized" }],
    [
      'out of credits on the service',
      { status: 402, body: { error: 'Insufficient AI credits for this summary' } },
      'dialog',
      'ai_credits: Not enough AI credits',
    ],
    [
      'another refusal',
      { status: 500, body: { error: 'Model overloaded' } },
      'toast',
      { title: 'AI generation failed', description: 'Model overloaded', variant: 'destructive' },
    ],
  ])('a refusal, %s', async (_name, reply, outcome, expected) => {
    listed('t1', []);
    routes['POST /api/summarize-job'] = () => reply;
    render(<AIFeaturesPanel />);
    await generate();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate' })).toHaveProperty('disabled', false));
    if (outcome === 'dialog') {
      expect(screen.getByRole('alertdialog').textContent).toBe(expected);
      expect(mocks.toast).not.toHaveBeenCalled();
    } else {
      expect(mocks.toast).toHaveBeenCalledWith(expected);
    }
    expect(mocks.report).toHaveBeenCalledTimes(_name === 'another refusal' ? 1 : 0);
    if (_name === 'another refusal') expect(mocks.report.mock.calls[0]?.[0]).toBe('summarize');
    expect(screen.queryByText('Summary')).toBeNull();
  });

  it('drops a summary that ends after the user selected another transcript; the next load shows it', async () => {
    listed('t1', []);
    listed('t2', []);
    let finish!: (reply: Reply) => void;
    routes['POST /api/summarize-job'] = () => ({ body: { job_id: 'job-1' } });
    routes['GET /api/ai-job-status/job-1'] = () => new Promise<Reply>((resolve) => (finish = resolve));
    render(<AIFeaturesPanel />);
    await generate();
    await waitFor(() => expect(finish).toBeTypeOf('function'));
    act(() => useTranscriptStore.setState({ selectedTranscript: { id: 't2', transcript_text: 'Other words here, five of them.' } }));
    await waitFor(() => expect(sent.some((request) => request.route === 'GET /api/transcripts/t2/ai-generations')).toBe(true));
    await act(async () => finish({ body: { status: 'completed', result: { generation_id: 'late', usage: { summary: 'Late one' } } } }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate' })).toHaveProperty('disabled', false));
    expect(screen.queryByText('Summary')).toBeNull();

    listed('t1', [generation('late', 'en', { summary: 'Late one' })]);
    act(() => useTranscriptStore.setState({ selectedTranscript: T1 }));
    expect(await screen.findByText('Late one')).toBeTruthy();
  });
});

describe('AIFeaturesPanel: questions and credits', () => {
  it('does nothing for a blank question and keeps a failed one in the box', async () => {
    listed('t1', [generation('g1')]);
    routes['POST /api/ai/chat'] = () => ({ status: 400, body: { error: 'Too long' } });
    render(<AIFeaturesPanel />);
    await ask('   ');
    expect(posted('/api/ai/chat')).toEqual([]);
    await ask('A real question');
    await waitFor(() =>
      expect(mocks.toast).toHaveBeenCalledWith({ title: 'Question failed', description: 'Too long', variant: 'destructive' }),
    );
    expect(mocks.report.mock.calls[0]?.slice(0, 1)).toEqual(['chat']);
    expect(mocks.report.mock.calls[0]?.[2]).toEqual({ transcript_id: 't1', language: 'en' });
    expect(screen.getByRole('textbox', { name: 'Question' })).toHaveProperty('value', 'A real question');
  });

  it.each([
    ['11 to 9 warns for 10', 11, 9, 10],
    ['11 to 4 warns for 5 only', 11, 4, 5],
    ['9 to 8 crosses nothing', 9, 8, null],
  ])('credits from %s', async (_name, before, after, threshold) => {
    mocks.balance.value = { plan: 'kite', ai_credits_remaining: before };
    mocks.refreshed.value = { plan: 'kite', ai_credits_remaining: after };
    listed('t1', [generation('g1')]);
    answers('fine');
    render(<AIFeaturesPanel />);
    await ask('q');
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Question' })).toHaveProperty('value', ''));
    const warnings = mocks.toast.mock.calls.filter(([options]) => options.title === 'Low AI credits');
    expect(warnings.map(([options]) => options.description)).toEqual(threshold ? [`Less than ${threshold} AI credits left`] : []);
    expect(localStorage.getItem('warning_ai_10_shown')).toBe(threshold === 10 ? 'true' : null);
  });

  it('warns once per threshold for as long as its mark is kept', async () => {
    localStorage.setItem('warning_ai_10_shown', 'true');
    mocks.balance.value = { plan: 'kite', ai_credits_remaining: 12 };
    mocks.refreshed.value = { plan: 'kite', ai_credits_remaining: 8 };
    listed('t1', [generation('g1')]);
    answers('fine');
    render(<AIFeaturesPanel />);
    await ask('q');
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Question' })).toHaveProperty('value', ''));
    expect(mocks.toast.mock.calls.filter(([options]) => options.title === 'Low AI credits')).toEqual([]);
  });
});
