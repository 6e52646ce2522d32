import { expect, it, vi } from 'vitest';

// The store is created anew after the stored value is in place, as at a page load.
it.each([
  [{ state: { autoTranscribe: false }, version: 0 }, false],
  [{ state: { autoTranscribe: false }, version: 1 }, true],
])('restores autoTranscribe from %j as %s', async (stored, expected) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  localStorage.setItem('quellary-transcript-store', JSON.stringify(stored));
  vi.resetModules();
  const { useTranscriptStore } = await import('./transcript-store');
  expect(useTranscriptStore.getState().autoTranscribe).toBe(expected);
  expect(useTranscriptStore.getState().isLoading).toBe(true);
});
