import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { BalanceProvider } from '../../shell/account/balance';
import { SERVICE_ORIGIN } from '../../shell/config';
import { LANGUAGE_HINT, TranscriptionOptions, type TranscriptionOptionsProps } from './transcription-options';
import { useTranscriptionSettings } from './transcription-settings';

let host: FakeHost;
// null: the balance request never answers, as while it is still loading.
let balance: Record<string, unknown> | null;
const funnel: Array<{ event: string; meta: Record<string, unknown> }> = [];
const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
  const path = new URL(url).pathname;
  if (path === '/api/user/balance') return balance === null ? new Promise<Response>(() => {}) : Response.json(balance);
  if (path === '/api/funnel') funnel.push(JSON.parse(String(init.body)));
  if (path === '/api/languages') return Response.json([], { status: 503 });
  return Response.json({});
});

beforeEach(() => {
  localStorage.clear();
  funnel.length = 0;
  host = createFakeHost();
  setHostBridge(host);
  vi.stubGlobal('fetch', fetchMock);
  useTranscriptionSettings.setState({ outputFormat: 'plain', enableDiarization: false, transcriptionLanguage: 'auto' });
});
afterEach(() => vi.unstubAllGlobals());

async function mount(props: Partial<TranscriptionOptionsProps> = {}) {
  const onAutoOpenChange = vi.fn();
  render(
    <BalanceProvider>
      <TranscriptionOptions autoOpen onAutoOpenChange={onAutoOpenChange} {...props} />
    </BalanceProvider>,
  );
  await act(async () => {});
  return { onAutoOpenChange };
}

const box = (name: string) => screen.getByRole('checkbox', { name });
const ticked = (name: string) => box(name).getAttribute('aria-checked') === 'true';

describe('Detect speakers, by plan', () => {
  it.each([
    ['before the balance has loaded', null, true, false, null],
    ['kite', { plan: 'kite' }, true, true, null],
    ['heron, turning it off', { plan: 'heron' }, true, true, null],
    ['plover eligible for a trial', { plan: 'plover', trial_eligible: true }, false, false, 'Try speaker detection free for 7 days'],
    ['plover without a trial offer', { plan: 'plover', trial_eligible: false }, false, false, 'Upgrade to use speaker detection'],
    ['a balance without a plan', { trial_eligible: true }, false, false, 'Try speaker detection free for 7 days'],
    ['wren, with the flag stored on', { plan: 'wren', trial_eligible: true }, true, false, 'Upgrade to use speaker detection'],
  ] as const)('%s', async (_case, given, storedOn, toggles, paywall) => {
    balance = given === null ? null : { ...given };
    useTranscriptionSettings.setState({ enableDiarization: storedOn });
    await mount();
    const plan = (balance?.['plan'] as string | undefined) ?? null;
    const hasIt = plan === 'kite' || plan === 'heron';
    expect(ticked('Detect speakers')).toBe(storedOn && hasIt);
    fireEvent.click(box('Detect speakers'));
    expect(useTranscriptionSettings.getState().enableDiarization).toBe(toggles ? !storedOn : storedOn);
    if (toggles) expect(localStorage.getItem('enableDiarization')).toBe(String(!storedOn));
    if (paywall === null) expect(screen.queryByRole('dialog')).toBeNull();
    else {
      expect(screen.getByRole('dialog').textContent).toContain(paywall);
      expect(funnel[0]).toEqual({
        event: 'paywall_shown',
        meta: { wall: 'speakers', userPlan: plan ?? 'plover', trialOffer: paywall.startsWith('Try'), client: 'desktop' },
      });
    }
  });
});

describe('the speakers paywall', () => {
  it.each([
    ['the button, then a dismissal', true, ['paywall_shown', 'paywall_action:upgrade']],
    ['a dismissal alone', false, ['paywall_shown', 'paywall_action:closed']],
  ])('reports %s', async (_case, click, expected) => {
    balance = { plan: 'plover', trial_eligible: true };
    await mount();
    fireEvent.click(box('Detect speakers'));
    if (click) {
      fireEvent.click(screen.getByRole('button', { name: 'Get free trial' }));
      expect(host.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url'])).toEqual([
        `${SERVICE_ORIGIN}/upgrade?from=desktop_speakers`,
      ]);
      expect(screen.getByRole('dialog')).not.toBeNull();
    }
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(funnel.map(({ event, meta }) => (meta['action'] ? `${event}:${String(meta['action'])}` : event))).toEqual(expected);
  });
});

describe('the rest of the row', () => {
  it('switches the output format and stores it, and hands auto-open to its view', async () => {
    balance = { plan: 'kite' };
    const { onAutoOpenChange } = await mount({ autoOpen: false });
    fireEvent.click(screen.getByRole('button', { name: /Timecodes/ }));
    expect(useTranscriptionSettings.getState().outputFormat).toBe('timestamps');
    expect(localStorage.getItem('outputFormat')).toBe('timestamps');
    expect(ticked('Auto-open')).toBe(false);
    fireEvent.click(screen.getByText('Auto-open'));
    expect(onAutoOpenChange).toHaveBeenCalledWith(true);
  });

  it.each([
    ['recorder', null, true],
    ['recorder', { plan: null }, false],
    ['recorder', { plan: 'wren' }, true],
    ['file', null, false],
    ['file', {}, false],
    ['file', { plan: 'wren' }, true],
  ] as const)('in the %s view with the balance %j shows the wide hint: %s', async (hint, given, shown) => {
    balance = given === null ? null : { ...given };
    await mount({ hint });
    expect(screen.queryAllByText(LANGUAGE_HINT).filter((e) => e.tagName === 'P' && !e.closest('[role=dialog]'))).toHaveLength(shown ? 1 : 0);
  });

  it('pushes the stored language preference into the store when it mounts', async () => {
    balance = { plan: 'kite' };
    localStorage.setItem('quellary-language-preference', 'ja');
    await mount();
    expect(useTranscriptionSettings.getState().transcriptionLanguage).toBe('ja');
    expect(screen.getByText('Japanese')).not.toBeNull();
  });
});
