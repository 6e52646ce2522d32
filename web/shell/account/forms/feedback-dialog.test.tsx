import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, type FakeService } from '../../../test/fake-service';
import { currentToasts, dismissToast } from '../../toast/toast-store';
import { FeedbackDialog } from './feedback-dialog';

let service: FakeService;
let created: string[];
let revoked: string[];

function Owner() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <FeedbackDialog isOpen={open} onClose={() => setOpen(false)} />
    </>
  );
}

const image = (name: string) => new File([new Uint8Array([1, 2, 3])], name, { type: 'image/png' });

function pick(...files: File[]) {
  const input = document.querySelector<HTMLInputElement>('input[type=file]')!;
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  fireEvent.change(input);
}

const textArea = () => screen.getByLabelText('Your feedback');
const sendButton = () => screen.getByRole('button', { name: 'Send Feedback' });
const shownToast = () => currentToasts().filter((t) => t.open).map((t) => [t.title, t.description, t.variant]);

beforeEach(() => {
  dismissToast();
  created = [];
  revoked = [];
  let next = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:shot-${next++}`;
    created.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  service = fakeService();
});
afterEach(() => vi.unstubAllGlobals());

describe('FeedbackDialog', () => {
  it('keeps Send disabled for blank text, and sends the text as typed with the screenshots renumbered', async () => {
    service.route('POST /api/feedback', () => Response.json({ ok: true }));
    render(<Owner />);
    fireEvent.change(textArea(), { target: { value: '  \n ' } });
    expect(sendButton()).toHaveProperty('disabled', true);

    fireEvent.change(textArea(), { target: { value: '  The export is slow \n' } });
    pick(image('a.png'), image('b.png'), image('c.png'), image('d.png'), image('e.png'));
    expect(screen.getAllByRole('img').map((img) => img.getAttribute('alt'))).toEqual(['Screenshot 1', 'Screenshot 2', 'Screenshot 3']);
    expect(screen.queryByRole('button', { name: /Add screenshot/ })).toBeNull();
    expect(shownToast()).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Remove screenshot 1' }));
    expect(revoked).toEqual(['blob:shot-0']);
    expect(screen.getByRole('button', { name: 'Add screenshot (2/3)' })).toBeTruthy();

    fireEvent.click(sendButton());
    await screen.findByText('Your feedback has been sent!');
    expect(screen.getByRole('heading', { name: 'Thank you!' })).toBeTruthy();
    const form = service.sent('POST /api/feedback')[0]?.body as FormData;
    expect([...form.keys()]).toEqual(['feedback_text', 'screenshot_0', 'screenshot_1']);
    expect(form.get('feedback_text')).toBe('  The export is slow \n');
    expect([(form.get('screenshot_0') as File).name, (form.get('screenshot_1') as File).name]).toEqual(['b.png', 'c.png']);
    expect(service.sent('POST /api/feedback')[0]?.headers.get('Content-Type')).toBeNull();

    fireEvent.click(screen.getByText('Close', { selector: 'button' }));
    expect(revoked).toEqual(['blob:shot-0', 'blob:shot-1', 'blob:shot-2']);
    fireEvent.click(screen.getByText('reopen'));
    expect(screen.getByRole('heading', { name: 'Send Feedback' })).toBeTruthy();
    expect(textArea()).toHaveProperty('value', '');
    expect(screen.queryAllByRole('img')).toEqual([]);
  });

  it('refuses files that are not images, with one toast', () => {
    render(<Owner />);
    pick(new File(['%PDF'], 'a.pdf', { type: 'application/pdf' }));
    expect(shownToast()).toEqual([['Invalid files', 'Only image files are allowed', 'destructive']]);
    expect(screen.queryAllByRole('img')).toEqual([]);
    expect(created).toEqual([]);
  });

  it.each([
    ['the service error text', () => Response.json({ error: 'Feedback is closed' }, { status: 503 }), 'Feedback is closed'],
    ['the default text', () => Response.json({}, { status: 500 }), 'Failed to send feedback'],
    ['the network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('shows %s on a failure and brings the form back as it was', async (_name, answer, description) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    service.route('POST /api/feedback', answer);
    render(<Owner />);
    fireEvent.change(textArea(), { target: { value: 'Hello' } });
    pick(image('a.png'));
    fireEvent.click(sendButton());
    await waitFor(() => expect(shownToast()).toEqual([['Failed to send feedback', description, 'destructive']]));
    expect(errors.mock.calls[0]?.[0]).toBe('Error sending feedback:');
    expect(textArea()).toHaveProperty('value', 'Hello');
    expect(screen.getAllByRole('img')).toHaveLength(1);
  });

  it('shows the spinner when reopened during a request', async () => {
    let answer: (response: Response) => void = () => {};
    service.route('POST /api/feedback', () => new Promise<Response>((resolve) => (answer = resolve)));
    render(<Owner />);
    fireEvent.change(textArea(), { target: { value: 'Hello' } });
    fireEvent.click(sendButton());
    expect(screen.getByLabelText('Sending')).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    fireEvent.click(screen.getByText('reopen'));
    expect(screen.getByLabelText('Sending')).toBeTruthy();
    answer(Response.json({ ok: true }));
    await screen.findByText('Your feedback has been sent!');
  });

  it('forgets the text and the screenshots on Cancel', () => {
    render(<Owner />);
    fireEvent.change(textArea(), { target: { value: 'Half a thought' } });
    pick(image('a.png'));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(revoked).toEqual(['blob:shot-0']);
    fireEvent.click(screen.getByText('reopen'));
    expect(textArea()).toHaveProperty('value', '');
    expect(screen.queryAllByRole('img')).toEqual([]);
  });

  it('releases the previews when it unmounts', () => {
    const view = render(<Owner />);
    pick(image('a.png'), image('b.png'));
    view.unmount();
    expect(revoked).toEqual(['blob:shot-0', 'blob:shot-1']);
  });
});
