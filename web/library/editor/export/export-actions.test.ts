import { describe, expect, it, vi } from 'vitest';

import { copyTranscript, exportTranscript, type ExportServices } from './export-actions';

const transcript = { id: 't-1', filename: 'Call_es', is_translation: true, language: 'es' };
const TIMED = '[00:00:01.000]  Hola';

function services(overrides: Partial<ExportServices> = {}) {
  return {
    toast: vi.fn(),
    capture: vi.fn(),
    saveWithDialog: vi.fn(async () => true),
    buildPdf: vi.fn(async () => ({ blob: new Blob(['%PDF']) })),
    buildDocx: vi.fn(async () => new Blob(['PK'])),
    writeClipboard: vi.fn(async () => {}),
    ...overrides,
  } satisfies ExportServices;
}

const destructive = (title: string, description: string) => ({ title, description, variant: 'destructive' });

describe('exporting', () => {
  it.each([
    ['txt', 'Plain words', 'Plain words'],
    ['srt', TIMED, '1\n00:00:01,000 --> 00:00:03,000\nHola\n'],
    ['vtt', TIMED, 'WEBVTT\n\n1\n00:00:01.000 --> 00:00:03.000\nHola\n'],
  ])('writes %s text under the offered name', async (format, text, content) => {
    const s = services();
    await exportTranscript(s, transcript, format, () => text);
    expect(s.capture).toHaveBeenCalledWith('export_clicked', { format });
    expect(s.saveWithDialog).toHaveBeenCalledWith(content, 'Call (es)', format);
    expect(s.toast).not.toHaveBeenCalled();
  });

  it('writes PDF and DOCX blobs, the base name choosing the PDF script', async () => {
    const save = vi.fn(async (_content: string | Blob, _name: string, _extension: string) => true);
    const s = services({ saveWithDialog: save });
    await exportTranscript(s, transcript, 'pdf', () => 'x');
    expect(s.buildPdf).toHaveBeenCalledWith('x', 'Call (es)');
    await exportTranscript(s, transcript, 'docx', () => 'x');
    expect(save.mock.calls.map((call) => call[2])).toEqual(['pdf', 'docx']);
  });

  it.each<[string, string, Partial<ExportServices>, object]>([
    ['srt', 'no times', {}, destructive('No timestamps available', "SRT format requires timestamps. This transcript doesn't have them.")],
    ['vtt', 'no times', {}, destructive('No timestamps available', "VTT format requires timestamps. This transcript doesn't have them.")],
    ['pdf', 'x', { buildPdf: async () => ({ error: 'Could not generate PDF. Please try again.' }) }, destructive('Export failed', 'Could not generate PDF. Please try again.')],
    ['odt', 'x', {}, destructive('Unknown format', 'Export format odt is not supported')],
    ['txt', 'x', { saveWithDialog: async () => Promise.reject(new Error('Permission denied')) }, destructive('Export failed', 'Permission denied')],
    ['txt', 'x', { saveWithDialog: async () => Promise.reject('plugin:fs|write_text_file refused') }, destructive('Export failed', 'plugin:fs|write_text_file refused')],
    ['docx', 'x', { buildDocx: async () => Promise.reject(new Error('')) }, destructive('Export failed', 'Failed to export transcript')],
  ])('refuses %s of %j with a toast, after counting the click', async (format, text, overrides, toast) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = services(overrides);
    await exportTranscript(s, transcript, format, () => text);
    expect(s.capture).toHaveBeenCalledWith('export_clicked', { format });
    expect(s.toast).toHaveBeenCalledWith(toast);
  });

  it('asks for a transcript first', async () => {
    const s = services();
    await exportTranscript(s, null, 'txt', () => 'x');
    expect(s.toast).toHaveBeenCalledWith(destructive('No transcript', 'Please select a transcript first'));
    expect(s.capture).not.toHaveBeenCalled();
  });

  it('says nothing when the dialog is cancelled', async () => {
    const s = services({ saveWithDialog: vi.fn(async () => false) });
    await exportTranscript(s, transcript, 'txt', () => 'x');
    expect(s.toast).not.toHaveBeenCalled();
  });
});

describe('copying', () => {
  it('puts the text on the clipboard and counts it', async () => {
    const s = services();
    expect(await copyTranscript(s, transcript, () => 'words')).toBe(true);
    expect(s.writeClipboard).toHaveBeenCalledWith('words');
    expect(s.capture).toHaveBeenCalledWith('copy_clicked');
  });

  it.each([
    [new Error('Document is not focused'), 'Document is not focused'],
    [new Error(''), 'Could not copy to clipboard'],
  ])('tells a refusal (%s)', async (error, description) => {
    const s = services({ writeClipboard: async () => Promise.reject(error) });
    expect(await copyTranscript(s, transcript, () => 'words')).toBe(false);
    expect(s.toast).toHaveBeenCalledWith(destructive('Copy failed', description));
  });

  it('does nothing without a transcript', async () => {
    const s = services();
    expect(await copyTranscript(s, null, () => 'words')).toBe(false);
    expect(s.writeClipboard).not.toHaveBeenCalled();
  });
});
