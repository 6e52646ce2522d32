import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../../platform';
import { createFakeHost, type FakeHost } from '../../../platform/fake-host';
import { SERVICE_ORIGIN } from '../../config';
import { isOpenableLink } from '../external-link';
import { announcementBodyPieces } from './announcement-body';
import { AnnouncementModal, type Announcement } from './announcement-modal';

let host: FakeHost;
const opened = () => host.calls.filter((c) => c.cmd === 'open_in_browser').map((c) => c.args?.['url']);

beforeEach(() => {
  host = createFakeHost();
  setHostBridge(host);
});
afterEach(() => setHostBridge(null));

describe('the link rules', () => {
  // [link, openable, what the host is handed, what the host answers]
  it.each([
    ['http://example.test/a', true, 'http://example.test/a', 'opened'],
    ['https://example.test/a', true, 'https://example.test/a', 'opened'],
    ['/pricing', true, `${SERVICE_ORIGIN}/pricing`, 'opened'],
    ['https://example.test/?a=1&b=2', true, 'https://example.test/?a=1&b=2', 'URL contains forbidden characters'],
    ['mailto:help@quellary.test', false, null, null],
    ['javascript:alert(1)', false, null, null],
    ['pricing/plans', false, null, null],
    ['HTTPS://example.test', false, null, null],
  ])('%s', async (link, openable, handed, answer) => {
    expect(isOpenableLink(link)).toBe(openable);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const body = `Read [the note](${link}) today.`;
    render(<AnnouncementModal announcement={{ id: 1, title: 'News', body }} isOpen onClose={() => {}} />);
    const link_ = screen.queryByRole('link', { name: 'the note' });
    if (!openable) {
      expect(link_).toBeNull();
      expect(screen.getByText(body)).toBeTruthy();
      return;
    }
    expect(link_?.hasAttribute('href')).toBe(false);
    fireEvent.click(link_!);
    expect(opened()).toEqual([handed]);
    if (answer === 'opened') return;
    await waitFor(() => expect(errors).toHaveBeenCalledWith(expect.any(String), answer));
  });
});

describe('announcementBodyPieces', () => {
  it.each([
    ['plain text', 'Hello <b>there</b>', [{ kind: 'text', text: 'Hello <b>there</b>' }]],
    [
      'two pieces, one a path, one a mail link',
      'See [plans](/upgrade) or [write](mailto:a@b.c).',
      [
        { kind: 'text', text: 'See ' },
        { kind: 'link', label: 'plans', url: '/upgrade' },
        { kind: 'text', text: ' or [write](mailto:a@b.c).' },
      ],
    ],
    ['a label with a line break', '[two\nlines](https://x.test)', [{ kind: 'text', text: '[two\nlines](https://x.test)' }]],
    ['a link alone', '[x](https://x.test)', [{ kind: 'link', label: 'x', url: 'https://x.test' }]],
    ['an empty body', '', []],
  ])('%s', (_name, body, pieces) => {
    expect(announcementBodyPieces(body)).toEqual(pieces);
  });
});

describe('AnnouncementModal', () => {
  const show = (announcement: Announcement) => {
    const onClose = vi.fn();
    render(<AnnouncementModal announcement={announcement} isOpen onClose={onClose} />);
    return onClose;
  };

  it('shows HTML in the body as text, and focuses its close button first', () => {
    show({ id: 1, title: 'News', body: '<img src=x onerror=alert(1)>\n[Docs](/docs)', button_label: 'Go' });
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getByText(/<img src=x onerror=alert\(1\)>/)).toBeTruthy();
    expect(document.activeElement?.hasAttribute('data-dialog-close')).toBe(true);
  });

  it.each([
    ['a web address', 'https://quellary.test/new', ['https://quellary.test/new']],
    ['a path of the service', '/whats-new', [`${SERVICE_ORIGIN}/whats-new`]],
    ['a javascript: address', 'javascript:alert(1)', []],
    ['no address', undefined, []],
  ])('closes on its button, and opens %s', (_name, url, expected) => {
    const onClose = show({ id: 1, title: 'News', body: 'b', button_label: 'Read more', ...(url ? { button_url: url } : {}) });
    fireEvent.click(screen.getByRole('button', { name: 'Read more' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(opened()).toEqual(expected);
  });

  it('makes the picture a link only for an openable address', () => {
    const onClose = show({ id: 1, title: 'T', body: '', image_url: 'https://cdn.test/a.png', image_link_url: 'https://quellary.test/p' });
    fireEvent.click(screen.getByRole('link'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(opened()).toEqual(['https://quellary.test/p']);
  });

  it('shows a picture with any other link address as a plain picture', () => {
    show({ id: 1, title: 'T', body: 'b', image_url: 'https://cdn.test/a.png', image_link_url: 'ftp://x.test/p' });
    expect(screen.queryByRole('link')).toBeNull();
    expect(document.querySelector('img')?.getAttribute('src')).toBe('https://cdn.test/a.png');
  });

  it('shows an announcement without a body', () => {
    show({ id: 1, title: 'Only a title' });
    expect(screen.getByRole('heading', { name: 'Only a title' })).toBeTruthy();
  });
});
