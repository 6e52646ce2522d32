import { defineConfig } from 'vite';

// One self-contained script for the upload benchmark to put into the program's page (bench/upload-page.ts).
export default defineConfig({
  publicDir: false,
  build: {
    outDir: process.env.QUELLARY_BENCH_PAGE_OUT ?? '../build/bench-upload-page',
    emptyOutDir: true,
    lib: { entry: 'bench/upload-page.ts', formats: ['iife'], name: 'quellaryUploadBench', fileName: () => 'upload-page.js' },
  },
});
