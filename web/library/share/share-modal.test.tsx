import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { SERVICE_ORIGIN } from '../../shell/config';
import { ShareModal } from './share-modal';
import { SHARE_AGREED_KEY } from './share-requests';
import { SHARE_HOSTS } from './share-targets';

const toast = vi.hoisted(() => vi.fn());
vi.mock('../../shell/toast', () => ({ useToast: () => ({ toast }) }));

// A link with "&" and "#", so that every target shows its encoding.
const LINK = 'http://127.0.0.1:4780/s/abc?ref=x&y=1#top';
const ENC_LINK = encodeURIComponent(LINK);

type Handler = (body: unknown) => { status?: number; body: unknown } | Error | Promise<{ status?: number; body: unknown }>;
let routes: Record<string, Handler>;
let sent: Array<{ route: string; body: unknown; storedKey: string | null }>;
let host: FakeHost;

beforeEach(() => {
  routes = {};
  sent = [];
  localStorage.clear();
  toast.mockReset();
  host = createFakeHost({ answers: { 'plugin:opener|open_url': { value: null } } });
  setHostBridge(host);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const route = `${init.method ?? 'GET'} ${url.slice(SERVICE_ORIGIN.length)}`;
      const body = init.body ? JSON.parse(init.body as string) : undefined;
      sent.push({ route, body, storedKey: localStorage.getItem(SHARE_AGREED_KEY) });
      const handler = routes[route] ?? routes[route.split('?')[0] as string];
      const reply = handler ? await handler(body) : { status: 404, body: { error: 'no route' } };
      if (reply instanceof Error) throw reply;
      return new Response(JSON.stringify(reply.body), { status: reply.status ?? 200 });
    }),
  );
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  setHostBridge(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const noLink = () => (routes['GET /api/share'] = () => ({ body: { exists: false } }));
const hasLink = (showFilename?: boolean) =>
  (routes['GET /api/share'] = () => ({ body: { exists: true, share_url: LINK, ...(showFilename === undefined ? {} : { show_filename: showFilename }) } }));
const creates = () => (routes['POST /api/share'] = () => ({ body: { share_url: LINK } }));

function open(transcriptId = 't-1', onClose = vi.fn()) {
  const view = render(<ShareModal isOpen transcriptId={transcriptId} transcriptTitle="Q&A #3" onClose={onClose} />);
  const reopen = (isOpen: boolean, id = transcriptId) =>
    view.rerender(<ShareModal isOpen={isOpen} transcriptId={id} transcriptTitle="Q&A #3" onClose={onClose} />);
  return { ...view, reopen, onClose };
}

const routesSent = (prefix: string) => sent.filter((request) => request.route.startsWith(prefix));
const linkField = () => screen.findByLabelText('Share link');
const opened = () => host.calls.filter((call) => call.cmd === 'plugin:opener|open_url').map((call) => call.args?.['url']);

describe('ShareModal: the link', () => {
  it('opens straight into the link view of an existing link with its stored title option', async () => {
    hasLink(false);
    open('t/1');
    expect((await linkField()) as HTMLInputElement).toHaveProperty('value', LINK);
    expect(screen.getByRole('heading').textContent).toBe('Share');
    expect(screen.getByRole('checkbox', { name: 'Show title on shared page' }).getAttribute('aria-checked')).toBe('false');
    expect(sent.map((request) => request.route)).toEqual(['GET /api/share?transcript_id=t%2F1']);
  });

  it.each([
    ['no link yet: the link is made after the look-up, without a click', noLink, ['GET', 'POST']],
    ['a link: nothing is made', () => hasLink(), ['GET']],
  ])('with the agreement stored and %s', async (_name, lookUp, methods) => {
    localStorage.setItem(SHARE_AGREED_KEY, 'true');
    lookUp();
    creates();
    open();
    await linkField();
    expect(sent.map((request) => request.route.split(' ')[0])).toEqual(methods);
    if (methods.length === 2) expect(sent[1]?.body).toEqual({ transcript_id: 't-1', show_filename: true });
  });

  it('makes the link after the agreement alone without storing it, and asks again for another transcript', async () => {
    noLink();
    creates();
    const view = open();
    const getLink = await screen.findByRole('button', { name: 'Get Link' });
    expect(getLink).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Anyone with the link will be able to read it.' }));
    fireEvent.click(getLink);
    await linkField();
    expect(localStorage.getItem(SHARE_AGREED_KEY)).toBeNull();

    view.reopen(false);
    view.reopen(true, 't-2');
    expect(await screen.findByRole('button', { name: 'Get Link' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('checkbox', { name: 'Anyone with the link will be able to read it.' }).getAttribute('aria-checked')).toBe(
      'false',
    );
  });

  it('stores the agreement before the request, so it stays when the link cannot be made', async () => {
    noLink();
    routes['POST /api/share'] = () => ({ status: 500, body: { error: 'Storage is down' } });
    open();
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Anyone with the link will be able to read it.' }));
    fireEvent.click(screen.getByRole('checkbox', { name: "Don't show this again" }));
    fireEvent.click(screen.getByRole('button', { name: 'Get Link' }));
    await waitFor(() =>
      expect(toast).toHaveBeenCalledWith({ title: 'Failed to generate share link', description: 'Storage is down', variant: 'destructive' }),
    );
    expect(routesSent('POST')[0]?.storedKey).toBe('true');
    expect(await screen.findByRole('button', { name: 'Get Link' })).toBeTruthy();
  });

  it('treats a failed look-up as no link', async () => {
    routes['GET /api/share'] = () => new TypeError('Failed to fetch');
    open();
    expect(await screen.findByRole('button', { name: 'Get Link' })).toBeTruthy();
  });

  it('sends the last of quick title changes once, and a change just before closing at once', async () => {
    hasLink();
    routes['PATCH /api/share'] = () => ({ body: {} });
    const view = open();
    await linkField();
    const option = screen.getByRole('checkbox', { name: 'Show title on shared page' });
    vi.useFakeTimers();
    fireEvent.click(option);
    fireEvent.click(option);
    fireEvent.click(option);
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(routesSent('PATCH').map((request) => request.body)).toEqual([{ transcript_id: 't-1', show_filename: false }]);

    fireEvent.click(option);
    view.reopen(false);
    expect(routesSent('PATCH').map((request) => request.body)).toEqual([
      { transcript_id: 't-1', show_filename: false },
      { transcript_id: 't-1', show_filename: true },
    ]);
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(routesSent('PATCH')).toHaveLength(2);
  });

  it('copies the link and says so, or asks the user to copy it by hand', async () => {
    hasLink();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    open();
    await linkField();
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await screen.findByRole('button', { name: 'Copied' })).toBeTruthy();
    expect(writeText).toHaveBeenCalledWith(LINK);

    writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.click(screen.getByRole('button', { name: 'Copied' }));
    await waitFor(() =>
      expect(toast).toHaveBeenCalledWith({ title: 'Failed to copy', description: 'Please copy the link manually', variant: 'destructive' }),
    );
  });
});

describe('ShareModal: the targets', () => {
  it.each([
    ['Share via Email', `mailto:?subject=${encodeURIComponent('Transcript: Q&A #3')}&body=${encodeURIComponent(`Transcript: ${LINK}`)}`],
    ['Share via Facebook', `${SHARE_HOSTS.facebook}/sharer/sharer.php?u=${ENC_LINK}`],
    ['Share via Reddit', `${SHARE_HOSTS.reddit}/submit?url=${ENC_LINK}&title=${encodeURIComponent('Q&A #3')}`],
    ['Share via Telegram', `${SHARE_HOSTS.telegram}/share/url?url=${ENC_LINK}`],
    ['Share via WhatsApp', `${SHARE_HOSTS.whatsapp}/?text=${ENC_LINK}`],
    ['Share via X', `${SHARE_HOSTS.x}/intent/tweet?url=${ENC_LINK}`],
    ['Share via LinkedIn', `${SHARE_HOSTS.linkedin}/sharing/share-offsite/?url=${ENC_LINK}`],
  ])('%s opens its page through the host', async (title, address) => {
    hasLink(true);
    open();
    fireEvent.click(await screen.findByTitle(title));
    await waitFor(() => expect(opened()).toEqual([address]));
  });

  it('hands on no title while the title option is off', async () => {
    hasLink(false);
    open();
    fireEvent.click(await screen.findByTitle('Share via Email'));
    fireEvent.click(screen.getByTitle('Share via Reddit'));
    await waitFor(() => expect(opened()).toHaveLength(2));
    expect(opened()[0]).toMatch(/^mailto:\?subject=Transcript&body=/);
    expect(opened()[1]).toMatch(/&title=Transcript$/);
  });
});

describe('ShareModal: Notion', () => {
  const notion = async (state: { status?: number; body: unknown } | Error) => {
    hasLink();
    routes['GET /api/notion/pages'] = () => state;
    open('t 1');
    fireEvent.click(await screen.findByTitle('Send to Notion'));
  };

  it.each([
    ['not connected', { body: { connected: false } }, `${SERVICE_ORIGIN}/api/notion/authorize?desktop=1`],
    ['an error answer', { status: 500, body: { error: 'x' } }, `${SERVICE_ORIGIN}/api/notion/authorize?desktop=1`],
    ['connected, never sent', { body: { connected: true } }, `${SERVICE_ORIGIN}/notion-pushing?transcriptId=t%201`],
  ])('%s opens the right page', async (_name, state, address) => {
    await notion(state);
    await waitFor(() => expect(opened()).toEqual([address]));
    expect(routesSent('GET /api/notion')[0]?.route).toBe('GET /api/notion/pages?transcriptId=t%201');
  });

  it('asks before sending a transcript again: Cancel opens nothing, Send Again the pushing page', async () => {
    await notion({ body: { connected: true, existingPageUrl: 'https://notion.example/p' } });
    expect(await screen.findByText('Send to Notion again?')).toBeTruthy();
    expect(screen.getByText('You already sent this transcript to Notion.')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Cancel' }).at(-1) as HTMLElement);
    await waitFor(() => expect(screen.queryByText('Send to Notion again?')).toBeNull());
    expect(opened()).toEqual([]);

    fireEvent.click(screen.getByTitle('Send to Notion'));
    fireEvent.click(await screen.findByRole('button', { name: 'Send Again' }));
    await waitFor(() => expect(opened()).toEqual([`${SERVICE_ORIGIN}/notion-pushing?transcriptId=t%201`]));
  });

  it('says so when the state cannot be had', async () => {
    await notion(new TypeError('Failed to fetch'));
    await waitFor(() =>
      expect(toast).toHaveBeenCalledWith({ title: 'Failed to check Notion connection', description: 'Please try again', variant: 'destructive' }),
    );
    expect(opened()).toEqual([]);
  });
});
