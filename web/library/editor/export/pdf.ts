// PDF export: the text on A4 pages in the one Noto font that its script needs. The PDF library and the fonts
// are loaded only when a PDF is made.
import type { jsPDF } from 'jspdf';

import { detectScript, PDF_FONTS, type ScriptId } from './script';

export const PDF_FAILED_MESSAGE = 'Could not generate PDF. Please try again.';

/** Font file path to its base64 text, for the life of the page: the CJK fonts are many megabytes each. */
export const fontCache = new Map<string, string>();

const MARGIN_MM = 20;
const FONT_SIZE_PT = 12;
const LINE_STEP_MM = 7;
// Bytes per String.fromCharCode call: the arguments of one call must fit on the stack.
const BASE64_CHUNK = 0x8000;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK));
  }
  return btoa(binary);
}

async function fontBase64(path: string): Promise<string> {
  const cached = fontCache.get(path);
  if (cached !== undefined) return cached;
  const response = await fetch(path);
  if (!response.ok) throw new Error(`Failed to fetch font ${path}: ${response.status}`);
  const base64 = bytesToBase64(new Uint8Array(await response.arrayBuffer()));
  fontCache.set(path, base64);
  return base64;
}

/** Registers and selects the script's font; false (and a console line) when it cannot be had. */
export async function loadPdfFont(doc: jsPDF, script: ScriptId): Promise<boolean> {
  const font = PDF_FONTS[script];
  try {
    const base64 = await fontBase64(font.path);
    const fileName = font.path.slice(font.path.lastIndexOf('/') + 1);
    doc.addFileToVFS(fileName, base64);
    doc.addFont(fileName, font.name, 'normal');
    doc.setFont(font.name, 'normal');
    return true;
  } catch (error) {
    console.error('PDF font load failed:', font.path, error);
    return false;
  }
}

/**
 * The text as the PDF library can draw it with the chosen font: a character that the font lacks (an emoji, a
 * letter of another script) becomes the replacement character, because the library would drop the rest of its
 * line there. Tabs become spaces and carriage returns go.
 */
export function printableText(text: string, hasGlyph: (code: number) => boolean): string {
  const replacement = hasGlyph(0xfffd) ? '\uFFFD' : '?';
  let out = '';
  for (const character of text.replace(/\r/g, '').replace(/\t/g, ' ')) {
    const code = character.codePointAt(0) as number;
    // The library draws one UTF-16 unit at a time: a character beyond them has no glyph it can name.
    out += code <= 0xffff && (code === 0x0a || code === 0x20 || hasGlyph(code)) ? character : replacement;
  }
  return out;
}

// The font's character map as the library reads it; without one, the text goes as it is.
function glyphTest(doc: jsPDF): (code: number) => boolean {
  const metadata = (doc.getFont() as { metadata?: { characterToGlyph?: (code: number) => number } }).metadata;
  const toGlyph = metadata?.characterToGlyph;
  return typeof toGlyph === 'function' ? (code) => toGlyph.call(metadata, code) !== 0 : () => true;
}

export type PdfResult = { blob: Blob; error?: undefined } | { blob?: undefined; error: string };

/** The text's own lines, each wrapped to the page width, 36 lines a page. The title only chooses the script. */
export async function buildPdf(text: string, title: string): Promise<PdfResult> {
  const script = detectScript(`${title}\n${text}`);
  const { jsPDF } = await import('jspdf');
  const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4' });
  if (!(await loadPdfFont(doc, script))) return { error: PDF_FAILED_MESSAGE };

  const width = doc.internal.pageSize.getWidth() - 2 * MARGIN_MM;
  const bottom = doc.internal.pageSize.getHeight() - MARGIN_MM;
  doc.setFontSize(FONT_SIZE_PT);
  let baseline = MARGIN_MM;
  for (const line of printableText(text, glyphTest(doc)).split('\n')) {
    const wrapped = line === '' ? [''] : (doc.splitTextToSize(line, width) as string[]);
    for (const piece of wrapped) {
      if (baseline + LINE_STEP_MM > bottom) {
        doc.addPage();
        baseline = MARGIN_MM;
      }
      doc.text(piece, MARGIN_MM, baseline);
      baseline += LINE_STEP_MM;
    }
  }
  return { blob: doc.output('blob') };
}
