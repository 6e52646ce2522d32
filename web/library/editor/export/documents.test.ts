import { readFile } from 'node:fs/promises';
import path from 'node:path';

import mammoth from 'mammoth';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { buildDocx } from './docx';
import { buildPdf, bytesToBase64, fontCache, PDF_FAILED_MESSAGE, printableText } from './pdf';

const FONT = path.join(import.meta.dirname, 'fixtures/test-font.ttf');
let fetched: string[];

beforeEach(async () => {
  fontCache.clear();
  fetched = [];
  const font = await readFile(FONT);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (address: string) => {
      fetched.push(address);
      return address.includes('Missing') ? new Response('', { status: 404 }) : new Response(font);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

async function pagesOf(blob: Blob): Promise<number> {
  const pdf = new TextDecoder('latin1').decode(await blob.arrayBuffer());
  return pdf.match(/\/Type \/Page\b(?!s)/g)?.length ?? 0;
}

describe('PDF export', () => {
  it.each([
    [36, 1],
    [37, 2],
    [73, 3],
  ])('puts %d lines on %d pages', async (lines, pages) => {
    const text = Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join('\n');
    const result = await buildPdf(text, 'Title');
    expect(result.blob).toBeDefined();
    expect(await pagesOf(result.blob as Blob)).toBe(pages);
  });

  it('embeds the chosen font and fetches it once for the page', async () => {
    const result = await buildPdf('Hello', 'Meeting');
    const pdf = new TextDecoder('latin1').decode(await (result.blob as Blob).arrayBuffer());
    expect(pdf).toContain('/FontFile2');
    await buildPdf('Hello again', 'Meeting');
    expect(fetched).toEqual(['/fonts/NotoSans-Regular.ttf']);
  });

  it.each([
    ['こんにちは', '/fonts/NotoSansJP-Regular.ttf'],
    ['مرحبا', '/fonts/NotoSansArabic-Regular.ttf'],
    ['नमस्ते', '/fonts/NotoSansDevanagari-Regular.ttf'],
  ])('fetches the font of %s', async (text, font) => {
    await buildPdf(text, 'x');
    expect(fetched).toEqual([font]);
  });

  it('fails without the font, caches nothing, and fetches again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { PDF_FONTS } = await import('./script');
    const latin = PDF_FONTS.latin;
    (PDF_FONTS as Record<string, { path: string; name: string }>).latin = { path: '/fonts/Missing.ttf', name: 'Missing' };
    try {
      expect(await buildPdf('Hello', 'x')).toEqual({ error: PDF_FAILED_MESSAGE });
      expect(await buildPdf('Hello', 'x')).toEqual({ error: PDF_FAILED_MESSAGE });
      expect(fetched).toEqual(['/fonts/Missing.ttf', '/fonts/Missing.ttf']);
      expect(error).toHaveBeenCalledWith('PDF font load failed:', '/fonts/Missing.ttf', expect.any(Error));
      expect(fontCache.size).toBe(0);
    } finally {
      (PDF_FONTS as Record<string, { path: string; name: string }>).latin = latin;
    }
  });

  it('encodes large files to base64 in chunks', () => {
    const bytes = new Uint8Array(300_000).map((_, i) => (i * 7) & 0xff);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('DOCX export', () => {
  it('makes one paragraph per block and puts each line of a block on a line of its own', async () => {
    const blob = await buildDocx('Anna:\n[00:00:01.000]  Hello & <welcome>\n\nSecond block\n\nBen:\nfirst\n\nlast line');
    const buffer = Buffer.from(await blob.arrayBuffer());
    const html = (await mammoth.convertToHtml({ buffer })).value;
    expect(html).toBe(
      '<p>Anna:<br />[00:00:01.000]  Hello &amp; &lt;welcome&gt;</p><p>Second block</p><p>Ben:<br />first</p><p>last line</p>',
    );
    // Read back as lines, the way Word lays them out: a break and a paragraph both start a new one.
    const lines = html.replace(/^<p>|<\/p>$/g, '').split(/<br \/>|<\/p><p>/);
    expect(lines).toEqual(['Anna:', '[00:00:01.000]  Hello &amp; &lt;welcome&gt;', 'Second block', 'Ben:', 'first', 'last line']);
    expect(html).not.toContain('\n');
  });
});

describe('printable PDF text', () => {
  const latinOnly = (code: number) => code < 0x80;
  it.each([
    ['Hello world', latinOnly, 'Hello world'],
    ['a 😀 b', latinOnly, 'a ? b'],
    ['[00:00:01.000]  مرحبا', latinOnly, '[00:00:01.000]  ?????'],
    ['tab\there\r\nnext', latinOnly, 'tab here\nnext'],
    ['a 😀 ب', (code: number) => code < 0x80 || code === 0xfffd, 'a \uFFFD \uFFFD'],
  ])('%j prints as %j', (text, hasGlyph, printed) => {
    expect(printableText(text, hasGlyph)).toBe(printed);
  });

  it('keeps the rest of a line after a character the font lacks', async () => {
    const result = await buildPdf('Before 😀 after', 'x');
    const pdf = new TextDecoder('latin1').decode(await (result.blob as Blob).arrayBuffer());
    // Every glyph of the line is drawn: the fixture font maps '?' and all the letters.
    const shown = [...pdf.matchAll(/<([0-9a-f]+)> Tj/g)].map((m) => (m[1] as string).length / 4);
    expect(shown).toEqual(['Before ? after'.length]);
  });
});
