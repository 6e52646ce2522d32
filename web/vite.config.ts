import react from '@vitejs/plugin-react';
import autoprefixer from 'autoprefixer';
import tailwindcss from 'tailwindcss';
import { defineConfig } from 'vitest/config';

import { pdfFonts } from './scripts/pdf-fonts';
import { proseWithoutOptOut } from './scripts/prose-selectors';
import { serviceOriginFrom } from './shell/service-origin';

// A wrong service origin fails the build rather than the page.
serviceOriginFrom(process.env.VITE_SERVICE_ORIGIN);

// The build's output folder, ../dist, is embedded into the native executable (tools/asset-packer); the host
// serves it from its own scheme, so every reference is relative and every asset is a file of its own.
// QUELLARY_WEB_OUT_DIR lets a test build go to a scratch folder instead of the shared ../dist.
export default defineConfig({
  base: './',
  plugins: [react(), pdfFonts()],
  css: {
    postcss: { plugins: [tailwindcss(), proseWithoutOptOut(), autoprefixer()] },
  },
  resolve: {
    // The analytics SDK's default build fetches parts of itself from the vendor's servers at run time; this
    // build carries them, so the page loads no script from anywhere but its own files.
    alias: [{ find: /^posthog-js$/, replacement: 'posthog-js/dist/module.no-external.js' }],
  },
  build: {
    outDir: process.env.QUELLARY_WEB_OUT_DIR ?? '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // WebKitGTK supports <link rel="modulepreload"> itself; the polyfill would only add code to every page.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        index: 'index.html',
        splashscreen: 'splashscreen.html',
        // The browser tests' own build adds their sample pages; the program's build never has them.
        ...(process.env.QUELLARY_WEB_TEST_PAGES === '1'
          ? {
              'kit-sample': 'e2e/kit-sample.html',
              'library-sample': 'e2e/library-sample.html',
              'paywall-sample': 'e2e/paywall-sample.html',
              'capture-sample': 'e2e/capture-sample.html',
              'editor-bench': 'e2e/editor-bench.html',
              'ai-sample': 'e2e/ai-sample.html',
              'markdown-bench': 'e2e/markdown-bench.html',
            }
          : {}),
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['scripts/**/*.test.ts', 'app/**/*.test.{ts,tsx}', 'shell/**/*.test.{ts,tsx}', 'capture/**/*.test.{ts,tsx}', 'platform/**/*.test.{ts,tsx}', 'library/**/*.test.{ts,tsx}'],
    setupFiles: ['test/setup.ts'],
    restoreMocks: true,
    // A loaded two-core machine runs several test sets at once; the dialogs' tests then take seconds each.
    testTimeout: 30_000,
  },
});
