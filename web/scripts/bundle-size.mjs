// Prints the size of the built JavaScript and CSS, raw and Brotli-compressed (as the host embeds them), one
// plain line per file and for the start-up chunk that index.html loads.
//   node scripts/bundle-size.mjs [dist folder]
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = path.resolve(process.argv[2] ?? new URL('../../dist', import.meta.url).pathname);
const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).byteLength;
const kB = (n) => `${(n / 1000).toFixed(1)} kB`;
// The chunk that index.html loads: every screen not shown at start, and the analytics SDK, load on demand.
const START_UP_LIMIT = 500_000;

const assets = path.join(dist, 'assets');
const files = (await readdir(assets)).filter((name) => /\.(js|css)$/.test(name)).sort();
const totals = { js: [0, 0], css: [0, 0] };
for (const name of files) {
  const bytes = await readFile(path.join(assets, name));
  const kind = name.endsWith('.js') ? 'js' : 'css';
  const packed = brotli(bytes);
  totals[kind][0] += bytes.byteLength;
  totals[kind][1] += packed;
  console.log(`web bundle ${name}: ${kB(bytes.byteLength)} raw, ${kB(packed)} brotli`);
}
for (const [kind, [raw, packed]] of Object.entries(totals)) {
  console.log(`web bundle total ${kind}: ${kB(raw)} raw, ${kB(packed)} brotli`);
}
const index = await readFile(path.join(dist, 'index.html'), 'utf8');
const entry = /<script type="module"[^>]*src="\.?\/?(assets\/[^"]+\.js)"/.exec(index)?.[1];
if (entry) {
  const bytes = await readFile(path.join(dist, entry));
  const within = bytes.byteLength < START_UP_LIMIT ? 'within' : 'OVER';
  console.log(
    `web bundle start-up chunk ${path.basename(entry)}: ${kB(bytes.byteLength)} raw, ${kB(brotli(bytes))} brotli (${within} the ${kB(START_UP_LIMIT)} raw limit)`,
  );
}
