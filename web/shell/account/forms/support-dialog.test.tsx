import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService, type FakeService } from '../../../test/fake-service';
import { currentToasts, dismissToast } from '../../toast/toast-store';
import { SupportDialog } from './support-dialog';

let service: FakeService;

function Owner() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <SupportDialog isOpen={open} onClose={() => setOpen(false)} />
    </>
  );
}

function pick(...files: File[]) {
  const input = document.querySelector<HTMLInputElement>('input[type=file]')!;
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  fireEvent.change(input);
}

function choose(label: string) {
  const trigger = screen.getByRole('combobox');
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: 'mouse' });
  fireEvent.click(screen.getByRole('option', { name: label }));
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const sendButton = () => screen.getByRole('button', { name: 'Send Request' }) as HTMLButtonElement;
const note = () => screen.queryByText('Response may take up to 7 days.');
const shownToast = () => currentToasts().filter((t) => t.open).map((t) => [t.title, t.description]);
const doc = (name: string, kind: string) => new File(['x'], name, { type: kind });

beforeEach(() => {
  dismissToast();
  service = fakeService();
});
afterEach(() => vi.unstubAllGlobals());

describe('SupportDialog', () => {
  it('needs a subject, a category and a message, and shows the response note once a category is chosen', () => {
    render(<Owner />);
    type('Subject', 'Refund');
    type('Message', 'Please');
    expect(sendButton().disabled).toBe(true);
    expect(note()).toBeNull();
    choose('Refund Request');
    expect(sendButton().disabled).toBe(false);
    expect(note()).toBeTruthy();
    type('Message', '   ');
    expect(sendButton().disabled).toBe(true);
  });

  it('keeps the keyboard on the category select once a category is chosen, and again after a reset', () => {
    render(<Owner />);
    for (const label of ['Bug Report', 'Billing Issue']) {
      choose(label);
      expect(document.activeElement).toBe(screen.getByRole('combobox'));
      expect(screen.getByRole('combobox').textContent).toBe(label);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByText('reopen'));
    expect(screen.getByRole('combobox').textContent).toBe('Select a category');
    choose('Refund Request');
    expect(document.activeElement).toBe(screen.getByRole('combobox'));
  });

  it('sends the fields as typed, the category value, and the attachments renumbered in order', async () => {
    service.route('POST /api/support', () => Response.json({ ok: true }));
    render(<Owner />);
    choose('Billing Issue');
    type('Subject', ' Charged twice ');
    type('Message', 'See the receipts.\n');
    pick(doc('a.pdf', 'application/pdf'), doc('b.txt', 'text/plain'), doc('c.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'), doc('d.pdf', 'application/pdf'));
    expect(screen.queryByRole('button', { name: /Add file/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Remove b.txt' }));
    expect(screen.getByRole('button', { name: 'Add file (2/3)' })).toBeTruthy();

    fireEvent.click(sendButton());
    await screen.findByText('Your support request has been sent!');
    expect(screen.getByRole('heading', { name: 'Request Sent!' })).toBeTruthy();
    const form = service.sent('POST /api/support')[0]?.body as FormData;
    expect([...form.entries()].map(([name, value]) => [name, typeof value === 'string' ? value : value.name])).toEqual([
      ['subject', ' Charged twice '],
      ['category', 'billing'],
      ['message', 'See the receipts.\n'],
      ['attachment_0', 'a.pdf'],
      ['attachment_1', 'c.docx'],
    ]);

    fireEvent.click(screen.getByText('Close', { selector: 'button' }));
    fireEvent.click(screen.getByText('reopen'));
    expect(screen.getByRole('heading', { name: 'Contact Support' })).toBeTruthy();
    expect(screen.getByRole('combobox').textContent).toBe('Select a category');
    expect(screen.getByLabelText('Subject')).toHaveProperty('value', '');
    expect(screen.queryByText('a.pdf')).toBeNull();
  });

  it.each([
    ['an mp3', [doc('a.mp3', 'audio/mpeg')], ['Invalid files', 'Only images, PDFs, and documents are allowed']],
    ['a file over 5 MB', [new File([new Uint8Array(5_242_881)], 'big.pdf', { type: 'application/pdf' })], ['File too large', 'Each file must be under 5 MB']],
  ])('refuses %s with its toast', (_name, files, toast) => {
    render(<Owner />);
    pick(...files);
    expect(shownToast()).toEqual([toast]);
    expect(screen.getByRole('button', { name: 'Add file (0/3)' })).toBeTruthy();
  });

  it("shows the service's error text and keeps the form", async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    service.route('POST /api/support', () => Response.json({ error: 'Too many files' }, { status: 413 }));
    render(<Owner />);
    choose('Bug Report');
    type('Subject', 'Crash');
    type('Message', 'On start');
    fireEvent.click(sendButton());
    await waitFor(() => expect(shownToast()).toEqual([['Failed to send support request', 'Too many files']]));
    expect(screen.getByLabelText('Subject')).toHaveProperty('value', 'Crash');
    expect(screen.getByRole('combobox').textContent).toBe('Bug Report');
  });
});
