// The Noto fonts that PDF export fetches under "/fonts/", taken from Debian's font packages (scripts/setup.sh
// installs them). Faces that Debian ships with CFF outlines only are converted to TrueType once, with the font
// library fontTools (cff-to-truetype.py), into a cache under build/ that every web build of the worktree shares.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, rename, stat, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Plugin } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const CONVERTER = path.join(here, 'cff-to-truetype.py');
export const FONT_CACHE = path.resolve(here, '../../build/pdf-fonts');

const TRUETYPE = '/usr/share/fonts/truetype/noto';
const CJK_COLLECTION = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';

/** Where each file comes from: a TrueType file copied as it is, or a face of the CJK collection converted. */
type Source = { copy: string } | { convert: string; face: number };

const copied = (family: string): Source => ({ copy: path.join(TRUETYPE, `${family}-Regular.ttf`) });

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
      'NotoSans',
    ].map((family) => [`${family}-Regular.ttf`, copied(family)]),
  ),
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

// What a cached file was made from: the source's size and time and the converter's text.
async function recipe(source: Source): Promise<string> {
  const file = 'copy' in source ? source.copy : source.convert;
  const info = await stat(file).catch(() => {
    throw new Error(`PDF fonts: ${file} is missing; install ${PACKAGES}`);
  });
  const converter = 'convert' in source ? await readFile(CONVERTER, 'utf8') : '';
  return createHash('sha256')
    .update(JSON.stringify({ source, size: info.size, mtime: info.mtimeMs, converter }))
    .digest('hex');
}

async function ensureFont(name: string, source: Source): Promise<void> {
  const target = path.join(FONT_CACHE, name);
  const stamp = `${target}.recipe`;
  const want = await recipe(source);
  if (existsSync(target) && (await readFile(stamp, 'utf8').catch(() => '')) === want) return;
  // Written beside the target and renamed, so that a build running at the same time never reads half a file.
  const partial = `${target}.${process.pid}.partial`;
  if ('copy' in source) await copyFile(source.copy, partial);
  else await run(PYTHON, [CONVERTER, source.convert, String(source.face), partial]);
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
