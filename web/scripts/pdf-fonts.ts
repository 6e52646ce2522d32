// The Noto fonts that PDF export fetches under "/fonts/", made from Debian's font packages (scripts/setup.sh
// installs them) with the font library fontTools (pdf-font-tool.py), once, into a cache under build/ that every
// web build of the worktree shares: the CJK faces, which Debian ships with CFF outlines only, converted to
// TrueType, and each other script's face given the Latin letters, digits and punctuation of Noto Sans.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, rename, stat, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Plugin } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const TOOL = path.join(here, 'pdf-font-tool.py');
export const FONT_CACHE = path.resolve(here, '../../build/pdf-fonts');

const TRUETYPE = '/usr/share/fonts/truetype/noto';
const CJK_COLLECTION = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';

/** Where each file comes from: copied as it is, a face of the CJK collection converted, or a face with Latin added. */
type Source = { copy: string } | { convert: string; face: number } | { withLatin: string };

const LATIN = path.join(TRUETYPE, 'NotoSans-Regular.ttf');
const withLatin = (family: string): Source => ({ withLatin: path.join(TRUETYPE, `${family}-Regular.ttf`) });

export const PDF_FONT_SOURCES: Readonly<Record<string, Source>> = {
  'NotoSansJP-Regular.ttf': { convert: CJK_COLLECTION, face: 0 },
  'NotoSansKR-Regular.ttf': { convert: CJK_COLLECTION, face: 1 },
  'NotoSansSC-Regular.ttf': { convert: CJK_COLLECTION, face: 2 },
  ...Object.fromEntries(
    [
      'NotoSansArabic',
      'NotoSansHebrew',
      'NotoSansDevanagari',
      'NotoSansBengali',
      'NotoSansThai',
      'NotoSansTamil',
      'NotoSansTelugu',
      'NotoSansMalayalam',
      'NotoSansKannada',
      'NotoSansGujarati',
      'NotoSansGurmukhi',
      'NotoSansSinhala',
      'NotoSansMyanmar',
      'NotoSansKhmer',
      'NotoSansLao',
      'NotoSansGeorgian',
      'NotoSansArmenian',
      'NotoSansEthiopic',
      'NotoSerifTibetan',
    ].map((family) => [`${family}-Regular.ttf`, withLatin(family)]),
  ),
  'NotoSans-Regular.ttf': { copy: LATIN },
};

const PACKAGES = 'fonts-noto-core, fonts-noto-cjk and python3-fonttools (scripts/setup.sh installs them)';

// Debian's own interpreter carries python3-fonttools; a python3 earlier on the PATH may not.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function run(command: string, args: string[]): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${command} ${args.join(' ')}: ${errors}`))));
  });
}

function inputsOf(source: Source): string[] {
  if ('copy' in source) return [source.copy];
  if ('convert' in source) return [source.convert];
  return [source.withLatin, LATIN];
}

// What a cached file was made from: its sources' sizes and times and the tool's text.
async function recipe(source: Source): Promise<string> {
  const inputs = await Promise.all(
    inputsOf(source).map(async (file) => {
      const info = await stat(file).catch(() => {
        throw new Error(`PDF fonts: ${file} is missing; install ${PACKAGES}`);
      });
      return [file, info.size, info.mtimeMs];
    }),
  );
  const tool = 'copy' in source ? '' : await readFile(TOOL, 'utf8');
  return createHash('sha256').update(JSON.stringify({ source, inputs, tool })).digest('hex');
}

async function ensureFont(name: string, source: Source): Promise<void> {
  const target = path.join(FONT_CACHE, name);
  const stamp = `${target}.recipe`;
  const want = await recipe(source);
  if (existsSync(target) && (await readFile(stamp, 'utf8').catch(() => '')) === want) return;
  // Written beside the target and renamed, so that a build running at the same time never reads half a file.
  const partial = `${target}.${process.pid}.partial`;
  if ('copy' in source) await copyFile(source.copy, partial);
  else if ('convert' in source) await run(PYTHON, [TOOL, 'truetype', source.convert, String(source.face), partial]);
  else await run(PYTHON, [TOOL, 'with-latin', source.withLatin, LATIN, partial]);
  await rename(partial, target);
  await writeFile(stamp, want);
}

/** Brings the cache up to date; the conversions run side by side. */
export async function ensurePdfFonts(): Promise<string> {
  await mkdir(FONT_CACHE, { recursive: true });
  await Promise.all(Object.entries(PDF_FONT_SOURCES).map(([name, source]) => ensureFont(name, source)));
  return FONT_CACHE;
}

/** Puts the fonts into the build's fonts/ folder. */
export function pdfFonts(): Plugin {
  let outDir = '';
  let ready: Promise<string> | null = null;
  return {
    name: 'quellary-pdf-fonts',
    apply: 'build',
    configResolved(config) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    buildStart() {
      // Started with the build and awaited at its end, so that the conversion runs beside the bundling.
      ready = ensurePdfFonts();
      ready.catch(() => undefined);
    },
    async writeBundle() {
      const cache = await (ready ?? ensurePdfFonts());
      await mkdir(path.join(outDir, 'fonts'), { recursive: true });
      await Promise.all(Object.keys(PDF_FONT_SOURCES).map((name) => copyFile(path.join(cache, name), path.join(outDir, 'fonts', name))));
    },
  };
}
