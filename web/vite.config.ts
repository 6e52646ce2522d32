import { defineConfig } from 'vite';

// The build's output folder, ../dist, is embedded into the native executable (tools/asset-packer); the host
// serves it from its own scheme, so every reference is relative and every asset is a file of its own.
export default defineConfig({
  base: './',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // WebKitGTK supports <link rel="modulepreload"> itself; the polyfill would only add code to every page.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        index: 'index.html',
        splashscreen: 'splashscreen.html',
      },
    },
  },
});
