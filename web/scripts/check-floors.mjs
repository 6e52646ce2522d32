// Fails when a module of the web house imports from a floor above its own. Floors, bottom to top: platform/,
// shell/, capture/, library/, app/. The test harness (e2e/, bench/, test/) and the build's own files stand
// outside the house and may reach any floor.
//   node scripts/check-floors.mjs [web folder]
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const FLOORS = ['platform', 'shell', 'capture', 'library', 'app'];
// Static imports and re-exports, side-effect imports, import() and import types, and the tests' module mocks.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(?\s*|\bvi\.(?:do)?mock\(\s*)['"](\.{1,2}\/[^'"]*)['"]/g;

async function* sources(folder) {
  let entries;
  try {
    entries = await readdir(folder, { withFileTypes: true });
  } catch (error) {
    if (error.code === 'ENOENT') return;
    throw error;
  }
  for (const entry of entries) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) yield* sources(full);
    else if (/\.(ts|tsx|mjs|js)$/.test(entry.name)) yield full;
  }
}

/** Every import of a module under `web` that reaches a floor above the module's own, as a line of text. */
export async function floorFaults(web) {
  const floorOf = (file) => FLOORS.indexOf(path.relative(web, file).split(path.sep)[0] ?? '');
  const faults = [];
  for (const floor of FLOORS) {
    for await (const file of sources(path.join(web, floor))) {
      const text = await readFile(file, 'utf8');
      for (const [, specifier] of text.matchAll(SPECIFIER)) {
        const target = floorOf(path.resolve(path.dirname(file), specifier));
        if (target > FLOORS.indexOf(floor)) {
          faults.push(`${path.relative(web, file)} imports '${specifier}', a floor above its own (${FLOORS[target]}/)`);
        }
      }
    }
  }
  return faults;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const web = path.resolve(process.argv[2] ?? fileURLToPath(new URL('..', import.meta.url)));
  const faults = await floorFaults(web);
  for (const fault of faults) console.error(`floors: ${fault}`);
  process.exit(faults.length > 0 ? 1 : 0);
}
