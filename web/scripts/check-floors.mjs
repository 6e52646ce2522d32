// Fails when a module of the web house imports from a floor above its own. Floors, bottom to top: platform/,
// shell/, capture/, library/, app/. The test harness (e2e/, bench/, test/) and the build's own files stand
// outside the house and may reach any floor.
//   node scripts/check-floors.mjs
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

const web = path.resolve(new URL('..', import.meta.url).pathname);
const FLOORS = ['platform', 'shell', 'capture', 'library', 'app'];
// Static imports and re-exports, side-effect imports, import() and import types, and the tests' module mocks.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(?\s*|\bvi\.(?:do)?mock\(\s*)['"](\.{1,2}\/[^'"]*)['"]/g;

async function* sources(folder) {
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) yield* sources(full);
    else if (/\.(ts|tsx|mjs|js)$/.test(entry.name)) yield full;
  }
}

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
for (const fault of faults) console.error(`floors: ${fault}`);
process.exit(faults.length > 0 ? 1 : 0);
