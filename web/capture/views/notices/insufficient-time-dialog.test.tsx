import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../../platform';
import { createFakeHost, type FakeHost } from '../../../platform/fake-host';
import { BalanceProvider, type Balance } from '../../../shell/account/balance';
import { SERVICE_ORIGIN } from '../../../shell/config';
import { InsufficientTimeDialog, type InsufficientTimeDialogProps } from './insufficient-time-dialog';
import { formatMinutes, noBreakSpaces, resetDateText, shortfallContent, type ShortfallSituation } from './insufficient-time-texts';

// West of UTC, where a date read as UTC midnight would fall on the day before.
const zone = process.env.TZ;
process.env.TZ = 'America/Los_Angeles';
afterAll(() => {
  process.env.TZ = zone;
});

const NB = '\u00a0';

describe('the texts', () => {
  it.each([
    [125.4, '2 h 5 min'],
    [120.2, '2 h'],
    [59.5, '1 h'],
    [59.4, '59 min'],
    [0.4, '0 min'],
    [-3, '-3 min'],
  ])('formatMinutes(%d) is %j', (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });

  it('puts no-break spaces in place of ordinary ones only', () => {
    expect(noBreakSpaces('2 h 5 min\tx')).toBe(`2${NB}h${NB}5${NB}min\tx`);
  });

  it.each([
    ['a date-only text, on its own day west of UTC', '2025-03-05', 'March 5, 2025'],
    ['a full time in UTC, on the local day', '2027-01-15T12:00:00.000Z', 'January 15, 2027'],
    ['an unparsable text', 'next month', null],
    ['nothing', undefined, null],
  ])('reads %s', (_case, value, text) => {
    expect(new Date(2025, 2, 5).getTimezoneOffset()).toBeGreaterThan(0);
    expect(resetDateText(value)).toBe(text);
  });
});

const base = (plan: string, balance: Partial<Balance> | null, fileDuration = 90, remainingTime = 30): ShortfallSituation => ({
  userPlan: plan,
  balance: balance === null ? null : ({ plan, ...balance } as Balance),
  fileDuration,
  remainingTime,
});
const RESET = { usage_cycle: { reset_date: '2025-03-05' } };
const FILE = 'This file is 90.0 minutes long, but you only have 30.0 minutes remaining this month.\n\n';
const TRIAL = { trial_ends_at: '2025-03-01T00:00:00Z' };

describe('the decision table', () => {
  it.each([
    [
      'plover on hold, also eligible for a trial',
      base('plover', { free_plan_at: '2025-03-01', free_hold_reason: 'review', trial_eligible: true }),
      'Your account is under review',
      /^Quellary allows one account per person/,
      false,
      { kind: 'upgrade', label: 'Get free trial' },
    ],
    [
      'plover with the trial offer',
      base('plover', { trial_eligible: true }),
      'Get more transcription time free for 7 days',
      'You need 1 h 30 min, but you have only 30 min left.\nStart a free 7\u2011day trial of Quellary plans\nto get more transcription time.',
      false,
      { kind: 'upgrade', label: 'Get free trial' },
    ],
    [
      'plover, unpaid',
      base('plover', { trial_unpaid: true }),
      'Not enough transcription time',
      `${FILE}The first payment for your plan did not go through. Please check your card in Settings, on the Billing tab.`,
      false,
      { kind: 'upgrade', label: 'Upgrade from $10/mo' },
    ],
    [
      'no balance loaded',
      base('plover', null),
      'Not enough transcription time',
      `${FILE}With enough balance, Quellary transcribes files up to 8 hours long.`,
      false,
      { kind: 'upgrade', label: 'Upgrade from $10/mo' },
    ],
    [
      'wren in a trial',
      base('wren', TRIAL),
      'Trial time isn’t enough',
      `The free trial includes only 3${NB}transcription hours. You need 1${NB}h${NB}30${NB}min, but you only have 30${NB}min remaining.\n\nThe full Wren plan gives 5${NB}hours/month. Activate your Wren plan now to get them.`,
      false,
      { kind: 'activate', label: 'Activate Wren plan' },
    ],
    [
      'kite in a trial, the file length unknown',
      base('kite', TRIAL, 0, 59.5),
      'Trial time isn’t enough',
      `The free trial includes only 3${NB}transcription hours. You only have 1${NB}h remaining right now.\n\nThe full Kite plan gives 20${NB}hours/month. Activate your Kite plan now to get them.`,
      false,
      { kind: 'activate', label: 'Activate Kite plan' },
    ],
    [
      'heron in a trial',
      base('heron', TRIAL),
      'Not enough transcription time',
      `${FILE}Activate the full plan to get its full hours now.`,
      false,
      { kind: 'activate', label: null },
    ],
    ['wren', base('wren', RESET), 'Not enough transcription time', `${FILE}Your limit will reset on March 5, 2025.`, false, { kind: 'upgrade', label: 'Upgrade plan' }],
    ['kite', base('kite', RESET), 'Not enough transcription time', `${FILE}Your limit will reset on March 5, 2025.`, true, { kind: 'none' }],
    ['heron without a reset date', base('heron', {}), 'Not enough transcription time', `${FILE}Your limit will reset soon.`, true, { kind: 'none' }],
    [
      'kite whose trial was cancelled',
      base('kite', { ...TRIAL, trial_cancelled: true, ...RESET }),
      'Not enough transcription time',
      `${FILE}Your limit will reset on March 5, 2025.`,
      false,
      { kind: 'none' },
    ],
    ['an unknown plan', base('eagle', RESET), 'Not enough transcription time', `${FILE}Your limit will reset on March 5, 2025.`, false, { kind: 'none' }],
    [
      'plover without a trial offer, the file length unknown',
      base('plover', { trial_eligible: false }, 0, 59.5),
      'Not enough transcription time',
      'This file is 0.0 minutes long, but you only have 59.5 minutes remaining this month.\n\nWith enough balance, Quellary transcribes files up to 8 hours long.',
      false,
      { kind: 'upgrade', label: 'Upgrade from $10/mo' },
    ],
  ] as const)('%s', (_case, situation, title, body, topUps, footer) => {
    const content = shortfallContent(situation, '$10');
    expect(content.title).toBe(title);
    if (typeof body === 'string') expect(content.body).toBe(body);
    else expect(content.body).toMatch(body);
    expect(content.topUps).toBe(topUps);
    expect(content.footer).toEqual(footer);
  });
});

describe('InsufficientTimeDialog', () => {
  let host: FakeHost;
  let balance: Partial<Balance>;
  let checkout: unknown;
  const funnel: unknown[] = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const path = new URL(url).pathname;
    if (path === '/api/user/balance') return Response.json(balance);
    if (path === '/api/funnel') funnel.push(JSON.parse(String(init.body)));
    if (path === '/api/polar/checkout') return Response.json(checkout);
    return Response.json({});
  });

  beforeEach(() => {
    host = createFakeHost();
    setHostBridge(host);
    funnel.length = 0;
    checkout = { url: 'http://127.0.0.1:9/checkout/1' };
    vi.stubGlobal('fetch', fetchMock);
    vi.spyOn(window, 'alert').mockImplementation(() => {});
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => vi.unstubAllGlobals());

  async function open(props: Partial<InsufficientTimeDialogProps> = {}) {
    const onClose = vi.fn();
    const all: InsufficientTimeDialogProps = { isOpen: true, onClose, fileDuration: 90, remainingTime: 30, userPlan: 'kite', fileName: 'talk.mp3', ...props };
    const view = render(
      <BalanceProvider>
        <InsufficientTimeDialog {...all} />
      </BalanceProvider>,
    );
    await waitFor(() => expect(fetchMock.mock.calls.some(([url]) => String(url).endsWith('/api/user/balance'))).toBe(true));
    await act(async () => {});
    return { ...view, onClose, props: all };
  }
  const events = () => funnel.map((entry) => entry as { event: string; meta: Record<string, unknown> });
  const opened = () => host.calls.filter((call) => call.cmd === 'open_in_browser').map((call) => call.args?.['url']);

  it('reports the showing with the file, and a dismissal as "closed"', async () => {
    balance = { plan: 'kite', ...RESET };
    const { onClose } = await open({ fileDuration: 12.25 });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(events()).toEqual([
      { event: 'paywall_shown', meta: { wall: 'insufficient_time', userPlan: 'kite', remainingTime: 30, fileMinutes: 12.3, fileName: 'talk.mp3', client: 'desktop' } },
      { event: 'paywall_action', meta: { wall: 'insufficient_time', action: 'closed', userPlan: 'kite', fileName: 'talk.mp3', client: 'desktop' } },
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('buys a top-up at the checkout page, and a dismissal after it reports no "closed"', async () => {
    balance = { plan: 'heron' };
    const { onClose } = await open({ userPlan: 'heron', fileDuration: 0, fileName: '' });
    expect(screen.getAllByText(/^\+[\d.]+ hours$/).map((e) => e.textContent)).toEqual(['+2.5 hours', '+5 hours', '+10 hours']);
    fireEvent.click(screen.getByText('+5 hours'));
    await waitFor(() => expect(opened()).toEqual(['http://127.0.0.1:9/checkout/1']));
    const body = fetchMock.mock.calls.find(([url]) => String(url).endsWith('/api/polar/checkout'))?.[1]?.body;
    expect(JSON.parse(String(body))).toEqual({ productType: 'topup', plan: 'heron', size: 'medium' });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(events().map(({ event, meta }) => [event, meta['action'], meta['size'], 'fileMinutes' in meta, 'fileName' in meta])).toEqual([
      ['paywall_shown', undefined, undefined, false, false],
      ['paywall_action', 'topup', 'medium', false, false],
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('alerts when the checkout has no page, and the buttons work again', async () => {
    balance = { plan: 'kite' };
    checkout = { error: 'nope' };
    await open();
    fireEvent.click(screen.getByText('+20 hours'));
    await waitFor(() => expect(window.alert).toHaveBeenCalledWith('Failed to create checkout. Please try again.'));
    await waitFor(() => expect(screen.getByText('+20 hours').closest('button')?.disabled).toBe(false));
    expect(opened()).toEqual([]);
  });

  it('opens the upgrade page and stays open; a change of the amounts is reported as a new showing', async () => {
    balance = { plan: 'wren', ...RESET };
    const view = await open({ userPlan: 'wren' });
    fireEvent.click(screen.getByRole('button', { name: 'Upgrade plan' }));
    expect(opened()).toEqual([`${SERVICE_ORIGIN}/upgrade?from=desktop_paywall`]);
    expect(screen.getByRole('dialog')).not.toBeNull();
    view.rerender(
      <BalanceProvider>
        <InsufficientTimeDialog {...view.props} remainingTime={10} />
      </BalanceProvider>,
    );
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(events().map(({ event, meta }) => [event, meta['action'] ?? meta['remainingTime']])).toEqual([
      ['paywall_shown', 30],
      ['paywall_action', 'upgrade'],
      ['paywall_shown', 10],
      ['paywall_action', 'closed'],
    ]);
  });
});
