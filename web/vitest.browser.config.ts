import { defineConfig } from 'vitest/config';

// The browser tests: the built page in the system Chromium, driven from Node. One file at a time, since each
// starts a browser of its own.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // A poll waits on the real page and the local service (a job's sound check runs the converter): a loaded
    // machine can take seconds where an idle one takes milliseconds.
    expect: { poll: { timeout: 15_000 } },
  },
});
