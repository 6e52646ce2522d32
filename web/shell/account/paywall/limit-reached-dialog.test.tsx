import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../../platform';
import { createFakeHost, type FakeHost } from '../../../platform/fake-host';
import { fakeService, type FakeService } from '../../../test/fake-service';
import { SERVICE_ORIGIN, STARTING_PRICE } from '../../config';
import { BalanceProvider } from '../balance';
import { LimitReachedDialog, type LimitReachedDialogProps } from './limit-reached-dialog';

let host: FakeHost;
let service: FakeService;

function open(balance: Record<string, unknown>, props: Partial<LimitReachedDialogProps> = {}) {
  service.route('GET /api/user/balance', () => Response.json(balance));
  const onClose = vi.fn();
  render(
    <BalanceProvider>
      <LimitReachedDialog isOpen onClose={onClose} limitType="transcription" userPlan={String(balance['plan'])} {...props} />
    </BalanceProvider>,
  );
  return onClose;
}

const funnel = () => service.sent('POST /api/funnel').map((r) => r.body);
const opened = () => host.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url']);
const packs = () => screen.getAllByRole('button').filter((b) => /hours|Opening checkout/.test(b.textContent + (b.querySelector('[aria-label]')?.getAttribute('aria-label') ?? '')));

beforeEach(() => {
  host = createFakeHost();
  setHostBridge(host);
  service = fakeService({ 'POST /api/funnel': () => Response.json({ ok: true }) });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  setHostBridge(null);
  vi.unstubAllGlobals();
});

describe('LimitReachedDialog', () => {
  it('reports the wall when it opens and "closed" when Escape closes it at once', async () => {
    const onClose = open({ plan: 'kite' });
    await screen.findByText('Monthly limit reached');
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(funnel()).toHaveLength(2));
    expect(funnel()).toEqual([
      {
        event: 'paywall_shown',
        meta: { wall: 'limit_reached', limitType: 'transcription', userPlan: 'kite', isInsufficient: false, client: 'desktop' },
      },
      {
        event: 'paywall_action',
        meta: { wall: 'limit_reached', action: 'closed', limitType: 'transcription', userPlan: 'kite', client: 'desktop' },
      },
    ]);
    expect(service.sent('POST /api/funnel')[0]?.headers.get('Content-Type')).toBe('application/json');
  });

  it('opens the checkout of a pack in the browser, keeps the dialog, and reports nothing more on close', async () => {
    service.route('POST /api/polar/checkout', () => Response.json({ url: `${SERVICE_ORIGIN}/checkout/c1` }));
    const onClose = open({ plan: 'heron' });
    await screen.findByText('+2.5 hours');
    expect(packs().map((b) => b.textContent)).toEqual([
      expect.stringMatching(/\+2\.5 hours\+100 AI credits$/),
      expect.stringMatching(/\+5 hours\+250 AI credits$/),
      expect.stringMatching(/\+10 hours\+500 AI credits$/),
    ]);
    fireEvent.click(screen.getByText('+5 hours'));
    expect(packs().every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await waitFor(() => expect(opened()).toEqual([`${SERVICE_ORIGIN}/checkout/c1`]));
    await waitFor(() => expect(packs().every((b) => !(b as HTMLButtonElement).disabled)).toBe(true));
    expect(service.sent('POST /api/polar/checkout').map((r) => r.body)).toEqual([{ productType: 'topup', plan: 'heron', size: 'medium' }]);
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(funnel()).toHaveLength(2));
    expect(funnel()[1]).toEqual({
      event: 'paywall_action',
      meta: { wall: 'limit_reached', action: 'topup', limitType: 'transcription', userPlan: 'heron', size: 'medium', client: 'desktop' },
    });
  });

  it.each([
    ['an answer without url', () => Response.json({ error: 'No product' }, { status: 400 })],
    ['an address that is not http(s)', () => Response.json({ url: 'javascript:alert(1)' })],
    ['a body that is not JSON', () => new Response('<html>', { status: 502 })],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('alerts on %s, opens nothing and enables the packs again', async (_name, answer) => {
    service.route('POST /api/polar/checkout', answer);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    open({ plan: 'kite' });
    fireEvent.click(await screen.findByText('+20 hours'));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Failed to create checkout. Please try again.'));
    expect(errors.mock.calls[0]?.[0]).toBe('❌ Checkout error:');
    expect(opened()).toEqual([]);
    await waitFor(() => expect(packs().every((b) => !(b as HTMLButtonElement).disabled)).toBe(true));
  });

  it("logs the host's refusal of a checkout address, leaving nothing unhandled", async () => {
    service.route('POST /api/polar/checkout', () => Response.json({ url: 'https://pay.example/checkout?a=1&b=2' }));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    open({ plan: 'kite' });
    fireEvent.click(await screen.findByText('+5 hours'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith(expect.any(String), 'URL contains forbidden characters'));
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    ['plover with a trial offer', { plan: 'plover', trial_eligible: true }, 'Get free trial'],
    ['plover', { plan: 'plover' }, `Upgrade from ${STARTING_PRICE}`],
    ['wren', { plan: 'wren' }, 'Upgrade plan'],
  ])('%s: the footer button opens the upgrade page and the dialog stays', async (_name, balance, label) => {
    const onClose = open(balance, { limitType: 'ai_credits' });
    fireEvent.click(await screen.findByRole('button', { name: label }));
    expect(opened()).toEqual([`${SERVICE_ORIGIN}/upgrade?from=desktop_limit`]);
    expect(onClose).not.toHaveBeenCalled();
    await waitFor(() => expect(funnel()).toHaveLength(2));
    expect(funnel()[1]).toMatchObject({ event: 'paywall_action', meta: { action: 'upgrade', limitType: 'ai_credits' } });
  });

  it('activates a running trial: "switch" is reported, the dialog closes, and no "closed" follows', async () => {
    service.route('POST /api/polar/trial/switch', () => Response.json({ ok: true }));
    const onClose = open({ plan: 'wren', trial_ends_at: '2025-03-01T00:00:00Z' });
    await screen.findByText(/Activate the full plan to get its full hours now\./);
    fireEvent.click(screen.getByRole('button', { name: 'Activate full plan now' }));
    await screen.findByText('Activate Wren plan now?');
    fireEvent.click(screen.getByRole('button', { name: 'Activate' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(funnel()).toHaveLength(2));
    expect(funnel()[1]).toMatchObject({ event: 'paywall_action', meta: { action: 'switch', userPlan: 'wren' } });
  });

  it('shows neither packs nor footer for a paid plan whose first payment failed', async () => {
    open({ plan: 'kite', trial_unpaid: true });
    await screen.findByText(/The first payment for your plan did not go through/);
    expect(packs()).toEqual([]);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Close']);
  });

  it('reports the wall afresh when it opens again', async () => {
    service.route('GET /api/user/balance', () => Response.json({ plan: 'kite' }));
    const props = { onClose: () => {}, limitType: 'ai_credits' as const, userPlan: 'kite' };
    const view = render(
      <BalanceProvider>
        <LimitReachedDialog isOpen {...props} isInsufficient />
      </BalanceProvider>,
    );
    view.rerender(
      <BalanceProvider>
        <LimitReachedDialog isOpen={false} {...props} isInsufficient />
      </BalanceProvider>,
    );
    view.rerender(
      <BalanceProvider>
        <LimitReachedDialog isOpen {...props} />
      </BalanceProvider>,
    );
    await waitFor(() => expect(funnel()).toHaveLength(2));
    expect(funnel().map((b) => (b as { meta: { isInsufficient: boolean } }).meta.isInsufficient)).toEqual([true, false]);
  });
});
