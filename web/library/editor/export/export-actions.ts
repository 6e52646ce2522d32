// What the Copy button and the "Save as..." menu do with the transcript's text.
import type { SelectedTranscript } from '../../../shell/store';
import type { ToastOptions } from '../../../shell/toast';
import { exportFileName } from './file-name';
import { buildSrt, buildVtt, HAS_TIMESTAMP } from './subtitles';

export const EXPORT_FORMATS = ['txt', 'pdf', 'docx', 'srt', 'vtt'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];

export interface ExportServices {
  toast(options: ToastOptions): unknown;
  capture(event: string, properties?: Record<string, unknown>): void;
  saveWithDialog(content: string | Blob, baseName: string, extension: string): Promise<boolean>;
  buildPdf(text: string, title: string): Promise<{ blob?: Blob | undefined; error?: string | undefined }>;
  buildDocx(text: string): Promise<Blob>;
  writeClipboard(text: string): Promise<void>;
}

const failure = (title: string, description: string): ToastOptions => ({ title, description, variant: 'destructive' });

function messageOf(error: unknown): string | undefined {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : undefined;
  return message ? message : undefined;
}

/**
 * Writes the transcript in the chosen format where the user says. `text` gives the text to export: the
 * editor's document with its unsaved edits, or the stored text in the read-only view.
 */
export async function exportTranscript(
  services: ExportServices,
  transcript: SelectedTranscript | null,
  format: string,
  text: () => string,
): Promise<void> {
  if (!transcript) {
    services.toast(failure('No transcript', 'Please select a transcript first'));
    return;
  }
  services.capture('export_clicked', { format });
  const content = text();
  const baseName = exportFileName(transcript);
  try {
    switch (format) {
      case 'txt':
        await services.saveWithDialog(content, baseName, 'txt');
        return;
      case 'srt':
      case 'vtt': {
        if (!HAS_TIMESTAMP.test(content)) {
          const kind = format.toUpperCase();
          services.toast(failure('No timestamps available', `${kind} format requires timestamps. This transcript doesn't have them.`));
          return;
        }
        await services.saveWithDialog(format === 'srt' ? buildSrt(content) : buildVtt(content), baseName, format);
        return;
      }
      case 'pdf': {
        const pdf = await services.buildPdf(content, baseName);
        if (!pdf.blob) {
          services.toast(failure('Export failed', pdf.error || 'Could not generate PDF. Please try again.'));
          return;
        }
        await services.saveWithDialog(pdf.blob, baseName, 'pdf');
        return;
      }
      case 'docx':
        await services.saveWithDialog(await services.buildDocx(content), baseName, 'docx');
        return;
      default:
        services.toast(failure('Unknown format', `Export format ${format} is not supported`));
    }
  } catch (error) {
    console.error('Export error:', error);
    services.toast(failure('Export failed', messageOf(error) ?? 'Failed to export transcript'));
  }
}

/** Puts the text on the clipboard; true when it is there (the button then shows "Copied!"). */
export async function copyTranscript(services: ExportServices, transcript: SelectedTranscript | null, text: () => string): Promise<boolean> {
  if (!transcript) return false;
  try {
    await services.writeClipboard(text());
    services.capture('copy_clicked');
    return true;
  } catch (error) {
    services.toast(failure('Copy failed', messageOf(error) ?? 'Could not copy to clipboard'));
    return false;
  }
}
