// The rules of the "Download all transcripts" dialog: the formats, how many transcripts each exports, the line
// that says so, and the proposed archive name. The service builds the archive; the page only writes its bytes.

export const BULK_EXPORT_FORMATS = ['txt', 'pdf', 'docx', 'srt', 'vtt'] as const;
export type BulkExportFormat = (typeof BULK_EXPORT_FORMATS)[number];

/** Subtitle formats, which need timestamps. */
export const TIMED_FORMATS: ReadonlySet<BulkExportFormat> = new Set(['srt', 'vtt']);

export interface ExportSummary {
  total: number;
  withTimestamps: number;
}

export function exportCount(summary: ExportSummary | null, format: BulkExportFormat): number {
  if (!summary) return 0;
  return TIMED_FORMATS.has(format) ? summary.withTimestamps : summary.total;
}

export function summaryLine(summary: ExportSummary | null, format: BulkExportFormat): string {
  if (!summary) return '';
  if (summary.total === 0) return 'No transcripts to export';
  const count = exportCount(summary, format);
  if (count === 0) return 'No transcripts with timestamps';
  const noun = count === 1 ? 'transcript' : 'transcripts';
  return TIMED_FORMATS.has(format) ? `Exporting ${count} ${noun} with timestamps` : `Exporting ${count} ${noun}`;
}

/** The proposed file name carries today's date in UTC. */
export function archiveFileName(now: Date = new Date()): string {
  return `quellary-transcripts-${now.toISOString().slice(0, 10)}.zip`;
}

/** A summary answer the dialog can use; anything else counts as a failed request. */
export function readSummary(body: unknown): ExportSummary {
  const value = body as Partial<ExportSummary> | null;
  const total = Number(value?.total);
  const withTimestamps = Number(value?.withTimestamps);
  if (typeof value !== 'object' || value === null || !Number.isFinite(total) || !Number.isFinite(withTimestamps)) {
    throw new Error('The export summary could not be read');
  }
  return { total, withTimestamps };
}
