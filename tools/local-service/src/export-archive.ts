// The archive of all of an account's transcripts in one format, as the service builds it for the bulk export.
import { Document, Packer, Paragraph, TextRun } from 'docx';
import { zipSync } from 'fflate';
import PDFDocument from 'pdfkit';

/** One timed piece of a transcript. */
export interface Segment {
  start: number;
  end: number;
  text: string;
  speaker?: number | null;
}

/** What the export reads of a transcript record. */
export interface ExportRow {
  filename: string;
  transcript_text?: string | null;
  raw_transcript_with_timestamps?: unknown;
}

export const EXPORT_FORMATS = ['txt', 'pdf', 'docx', 'srt', 'vtt'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];
export const TIMED_FORMATS: readonly ExportFormat[] = ['srt', 'vtt'];

function segmentsOf(row: ExportRow): Segment[] {
  const segments: unknown = row.raw_transcript_with_timestamps;
  return Array.isArray(segments)
    ? (segments as Segment[]).filter((s) => Number.isFinite(s?.start) && Number.isFinite(s?.end) && typeof s?.text === 'string')
    : [];
}

const FAILURE_MARKERS = ['[Transcription failed]'];

/** A transcript that has text to export. */
export function isExportable(row: ExportRow): boolean {
  const text = row.transcript_text ?? '';
  return text.trim() !== '' && !FAILURE_MARKERS.includes(text) && !text.startsWith('Our AI model could not recognize') && !text.startsWith('<h2');
}

export function hasTimestamps(row: ExportRow): boolean {
  return segmentsOf(row).length > 0;
}

export function exportSummary(rows: ExportRow[]): { total: number; withTimestamps: number } {
  const exportable = rows.filter(isExportable);
  return { total: exportable.length, withTimestamps: exportable.filter(hasTimestamps).length };
}

function clock(seconds: number, separator: ',' | '.'): string {
  const ms = Math.max(0, Math.round(seconds * 1000));
  const two = (n: number) => String(n).padStart(2, '0');
  const h = Math.floor(ms / 3_600_000);
  const m = Math.floor((ms % 3_600_000) / 60_000);
  const s = Math.floor((ms % 60_000) / 1000);
  return `${two(h)}:${two(m)}:${two(s)}${separator}${String(ms % 1000).padStart(3, '0')}`;
}

function cueText(segment: Segment): string {
  const speaker = typeof segment.speaker === 'number' ? `Speaker ${segment.speaker + 1}: ` : '';
  return `${speaker}${segment.text.trim()}`;
}

function srt(row: ExportRow): string {
  return segmentsOf(row)
    .map((s, i) => `${i + 1}\n${clock(s.start, ',')} --> ${clock(s.end, ',')}\n${cueText(s)}\n`)
    .join('\n');
}

function vtt(row: ExportRow): string {
  // A cue's text may not hold "-->", and "<" and "&" start markup.
  const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/-->/g, '--&gt;');
  return `WEBVTT\n\n${segmentsOf(row)
    .map((s) => `${clock(s.start, '.')} --> ${clock(s.end, '.')}\n${escape(cueText(s))}\n`)
    .join('\n')}`;
}

function pdf(row: ExportRow): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const doc = new PDFDocument({ margin: 56, info: { Title: row.filename } });
    const chunks: Buffer[] = [];
    doc.on('data', (chunk: Buffer) => chunks.push(chunk));
    doc.on('end', () => resolve(Buffer.concat(chunks)));
    doc.on('error', reject);
    // The standard fonts know Latin-1 only.
    const latin1 = (text: string) => text.replace(/[^\n\t\x20-\x7e\xa0-\xff]/g, '?');
    doc.font('Helvetica-Bold').fontSize(16).text(latin1(row.filename));
    doc.moveDown();
    doc.font('Helvetica').fontSize(11).text(latin1(row.transcript_text ?? ''));
    doc.end();
  });
}

function docx(row: ExportRow): Promise<Buffer> {
  const lines = (row.transcript_text ?? '').split('\n');
  const document = new Document({
    title: row.filename,
    sections: [
      {
        children: [
          new Paragraph({ children: [new TextRun({ text: row.filename, bold: true, size: 32 })] }),
          ...lines.map((line) => new Paragraph({ children: [new TextRun(line)] })),
        ],
      },
    ],
  });
  return Packer.toBuffer(document);
}

/** The entry's file name: the transcript's name without its extension, made safe for every file system. */
function entryStem(row: ExportRow): string {
  const dot = row.filename.lastIndexOf('.');
  const stem = (dot > 0 ? row.filename.slice(0, dot) : row.filename).replace(/[\\/:*?"<>|\x00-\x1f\x7f]/g, '_').trim();
  return stem === '' || stem === '.' || stem === '..' ? 'transcript' : stem;
}

async function render(row: ExportRow, format: ExportFormat): Promise<Uint8Array> {
  switch (format) {
    case 'txt':
      return Buffer.from(row.transcript_text ?? '', 'utf8');
    case 'srt':
      return Buffer.from(srt(row), 'utf8');
    case 'vtt':
      return Buffer.from(vtt(row), 'utf8');
    case 'pdf':
      return pdf(row);
    case 'docx':
      return docx(row);
  }
}

/** The ZIP of the rows that can be exported in this format, one entry each, names made unique. */
export async function buildExportArchive(rows: ExportRow[], format: ExportFormat): Promise<Uint8Array> {
  const chosen = rows.filter((row) => isExportable(row) && (!TIMED_FORMATS.includes(format) || hasTimestamps(row)));
  const entries: Record<string, Uint8Array> = {};
  for (const row of chosen) {
    const stem = entryStem(row);
    let name = `${stem}.${format}`;
    for (let n = 2; name in entries; n += 1) name = `${stem} (${n}).${format}`;
    entries[name] = await render(row, format);
  }
  return zipSync(entries, { level: 6 });
}
