// @vitest-environment node
// The floors check, run as `npm run check` runs it, on a small house of its own: every way a module can name
// another is caught when it reaches up, and none is when it reaches down, sideways or from outside the house.
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

const SCRIPT = fileURLToPath(new URL('./check-floors.mjs', import.meta.url));
let house: string;

beforeEach(async () => {
  house = await mkdtemp(path.join(tmpdir(), 'floors-'));
});
afterEach(async () => {
  await rm(house, { recursive: true, force: true });
});

async function build(files: Record<string, string>): Promise<void> {
  for (const [name, text] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(house, name)), { recursive: true });
    await writeFile(path.join(house, name), text);
  }
}

const check = () =>
  new Promise<{ code: number; faults: string[] }>((resolve) => {
    execFile(process.execPath, [SCRIPT, house], (error, _stdout, stderr) => {
      resolve({ code: error ? Number(error.code) : 0, faults: stderr.split('\n').filter(Boolean) });
    });
  });

describe('the floors check', () => {
  it.each<[string, string, string]>([
    ['a named import over several lines', 'shell/a.ts', "import {\n  Dashboard,\n} from '../app/frame/dashboard';\n"],
    ['an import of types', 'shell/a.ts', "import type { Entry } from '../library/list/entries';\n"],
    ['a re-export', 'capture/a.ts', "export * from '../library/list';\n"],
    ['a named re-export', 'library/a.ts', "export { App } from './../app/root';\n"],
    ['an import on demand', 'shell/a.tsx', "const screen = () => import('../app/root/signed-in-screen');\n"],
    ['an import for its effects', 'platform/a.ts', "import '../shell/theme.css';\n"],
    ['a module mock of a test', 'capture/a.test.ts', "vi.mock('../library/ai/ai-requests', () => ({}));\n"],
    ['an import with its extension from a nested folder', 'shell/deep/er/a.ts', "import { x } from '../../../capture/views/index.js';\n"],
  ])('fails on %s from a floor below', async (_form, file, text) => {
    await build({ [file]: text });
    const { code, faults } = await check();
    expect(code).toBe(1);
    expect(faults).toHaveLength(1);
    expect(faults[0]).toMatch(new RegExp(`^floors: ${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} imports '`));
  });

  it('passes imports down, within a floor, of packages, and from outside the house', async () => {
    await build({
      'app/root/app.tsx': "import { Dashboard } from '../frame/dashboard';\nimport { apiFetch } from '../../shell/session';\n",
      'library/list/list.tsx': "import { UploadZone } from '../../capture/views';\nimport { create } from 'zustand';\n",
      'capture/views/view.tsx': "const kit = () => import('../../shell/kit');\n",
      'shell/kit/button.tsx': "import { invoke } from '../../platform';\n",
      'e2e/page.tsx': "import { App } from '../app/root';\n",
      'test/fake.ts': "import { RecordingsList } from '../library/list/recordings-list';\n",
    });
    expect(await check()).toEqual({ code: 0, faults: [] });
  });
});
