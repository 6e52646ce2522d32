import { defineConfig } from 'vite';

// One self-contained script for the full-stack pipeline test to put into the program's page (pipeline-page.ts).
// The test builds it with the service origin of its run in VITE_SERVICE_ORIGIN.
export default defineConfig({
  publicDir: false,
  logLevel: 'error',
  // A library build leaves the bundled packages' own build switch to its user: this page is its own user.
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  build: {
    outDir: process.env.QUELLARY_PIPELINE_PAGE_OUT ?? '../build/e2e-pipeline-page',
    emptyOutDir: true,
    lib: { entry: 'e2e/pipeline-page.ts', formats: ['iife'], name: 'quellaryPipelineE2E', fileName: () => 'pipeline-page.js' },
  },
});
