import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setHostBridge } from '../../platform';
import { createFakeHost, type FakeHost } from '../../platform/fake-host';
import { currentToasts, dismissToast } from '../../shell/toast/toast-store';
import { archiveFileName, summaryLine, type BulkExportFormat } from './bulk-export';
import { DownloadTranscriptsModal } from './download-transcripts-modal';

const events: Array<[string, unknown]> = [];
vi.mock('../../shell/reporting/analytics', () => ({ analytics: { capture: (name: string, props: unknown) => events.push([name, props]) } }));

// The first render loads the list's modules and its database; on a busy machine that takes more than a second.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 20_000 });

describe('the summary line and the archive name', () => {
  it.each<[{ total: number; withTimestamps: number } | null, BulkExportFormat, string]>([
    [null, 'txt', ''],
    [{ total: 0, withTimestamps: 0 }, 'srt', 'No transcripts to export'],
    [{ total: 3, withTimestamps: 1 }, 'txt', 'Exporting 3 transcripts'],
    [{ total: 3, withTimestamps: 1 }, 'pdf', 'Exporting 3 transcripts'],
    [{ total: 3, withTimestamps: 1 }, 'srt', 'Exporting 1 transcript with timestamps'],
    [{ total: 3, withTimestamps: 2 }, 'vtt', 'Exporting 2 transcripts with timestamps'],
    [{ total: 3, withTimestamps: 0 }, 'vtt', 'No transcripts with timestamps'],
    [{ total: 1, withTimestamps: 0 }, 'docx', 'Exporting 1 transcript'],
  ])('%j in %s reads %j', (summary, format, line) => {
    expect(summaryLine(summary, format)).toBe(line);
  });

  it('dates the archive in UTC', () => {
    expect(archiveFileName(new Date('2025-03-01T00:30:00+02:00'))).toBe('quellary-transcripts-2025-02-28.zip');
    expect(archiveFileName(new Date('2024-03-01T00:30:00+02:00'))).toBe('quellary-transcripts-2024-02-29.zip');
  });
});

describe('DownloadTranscriptsModal', () => {
  let host: FakeHost;
  let answers: Record<string, () => Response | Promise<Response>>;
  let posts: unknown[];

  beforeEach(() => {
    events.length = 0;
    posts = [];
    host = createFakeHost({ answers: { 'plugin:dialog|save': { value: '/home/me/all.zip' }, 'plugin:fs|write_file': { value: null } } });
    setHostBridge(host);
    answers = {
      GET: () => new Response(JSON.stringify({ total: 3, withTimestamps: 1 })),
      POST: () => new Response(new Uint8Array([80, 75, 5, 6])),
    };
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      if (method === 'POST') posts.push(JSON.parse(String(init.body)));
      return answers[method]!();
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    act(() => dismissToast());
  });
  const lastToast = () => currentToasts().find((t) => t.open);

  function Harness({ open, onClose }: { open: boolean; onClose: () => void }) {
    return <DownloadTranscriptsModal isOpen={open} onClose={onClose} source="list_header" />;
  }

  const summaryText = () => screen.getByTestId('bulk-export-summary').textContent;
  const downloadButton = () => screen.getByRole('button', { name: /Download/ });

  it('counts per format, and a cancelled save dialog sends nothing', async () => {
    render(<Harness open onClose={() => undefined} />);
    await waitFor(() => expect(summaryText()).toBe('Exporting 3 transcripts'));
    fireEvent.click(screen.getByRole('button', { name: 'SRT' }));
    expect(summaryText()).toBe('Exporting 1 transcript with timestamps');
    expect(screen.getByRole('button', { name: 'SRT' }).getAttribute('aria-pressed')).toBe('true');
    host.answer('plugin:dialog|save', { value: null });
    fireEvent.click(downloadButton());
    await waitFor(() => expect(events.map(([name]) => name)).toContain('bulk_export_cancelled'));
    expect(events).toEqual([
      ['bulk_export_opened', { source: 'list_header' }],
      ['bulk_export_clicked', { format: 'srt', source: 'list_header', files: 1 }],
      ['bulk_export_cancelled', { format: 'srt', source: 'list_header' }],
    ]);
    expect(posts).toEqual([]);
  });

  it('writes the archive where the user chose and closes', async () => {
    const onClose = vi.fn();
    render(<Harness open onClose={onClose} />);
    await waitFor(() => expect(summaryText()).not.toBe(''));
    fireEvent.click(screen.getByRole('button', { name: 'PDF' }));
    fireEvent.click(downloadButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(posts).toEqual([{ format: 'pdf' }]);
    const save = host.calls.find((call) => call.cmd === 'plugin:dialog|save');
    expect(save?.args).toEqual({ defaultPath: archiveFileName(), filters: [{ name: 'Archive', extensions: ['zip'] }] });
    const write = host.calls.find((call) => call.cmd === 'plugin:fs|write_file');
    expect([write?.args?.['path'], [...(write?.body ?? [])]]).toEqual(['/home/me/all.zip', [80, 75, 5, 6]]);
  });

  it.each<[string, () => Response, string]>([
    ['the service\'s error text', () => new Response(JSON.stringify({ error: 'Export limit reached' }), { status: 429 }), 'Export limit reached'],
    ['a plain text for a refusal that is not JSON', () => new Response('<html>', { status: 502 }), 'Failed to create the archive'],
  ])('a refused export shows %s and stays open', async (_, refusal, description) => {
    const onClose = vi.fn();
    answers['POST'] = refusal;
    render(<Harness open onClose={onClose} />);
    await waitFor(() => expect(summaryText()).not.toBe(''));
    fireEvent.click(downloadButton());
    await waitFor(() => expect(lastToast()).toMatchObject({ title: 'Download failed', description, variant: 'destructive' }));
    expect(onClose).not.toHaveBeenCalled();
    expect((downloadButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it('closes with a toast when the summary fails, and drops the answer of a dialog already closed', async () => {
    answers['GET'] = () => new Response('nope', { status: 500 });
    const onClose = vi.fn();
    const { rerender } = render(<Harness open onClose={onClose} />);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(lastToast()).toMatchObject({ title: 'Could not load your transcripts', description: 'Please try again', variant: 'destructive' });
    act(() => dismissToast());

    let fail: (r: Response) => void = () => undefined;
    answers['GET'] = () => new Promise((resolve) => (fail = resolve));
    const late = vi.fn();
    rerender(<Harness open={false} onClose={late} />);
    rerender(<Harness open onClose={late} />);
    rerender(<Harness open={false} onClose={late} />);
    fail(new Response('nope', { status: 500 }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(late).not.toHaveBeenCalled();
    expect(lastToast()).toBeUndefined();
  });

  it('starts again at TXT with a fresh summary each time it opens', async () => {
    const { rerender } = render(<Harness open onClose={() => undefined} />);
    await waitFor(() => expect(summaryText()).not.toBe(''));
    fireEvent.click(screen.getByRole('button', { name: 'VTT' }));
    rerender(<Harness open={false} onClose={() => undefined} />);
    answers['GET'] = () => new Response(JSON.stringify({ total: 0, withTimestamps: 0 }));
    rerender(<Harness open onClose={() => undefined} />);
    await waitFor(() => expect(summaryText()).toBe('No transcripts to export'));
    expect(screen.getByRole('button', { name: 'TXT' }).getAttribute('aria-pressed')).toBe('true');
    expect((downloadButton() as HTMLButtonElement).disabled).toBe(true);
    expect(events.filter(([name]) => name === 'bulk_export_opened')).toHaveLength(2);
  });
});
