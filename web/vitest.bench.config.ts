import { defineConfig } from 'vitest/config';

import browser from './vitest.browser.config';

// The benchmarks that run in the browser (`make bench`): they print their figures and assert nothing.
export default defineConfig({ test: { ...browser.test, include: ['e2e/**/*.bench.ts'], testTimeout: 600_000 } });
