import { defineConfig } from 'vitest/config';

// The browser benchmarks: the built page in the system Chromium against the local service, as the browser tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/**/*.bench.ts'],
    globalSetup: ['e2e/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 300_000,
  },
});
