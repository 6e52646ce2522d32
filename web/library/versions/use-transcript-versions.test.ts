import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { useTranscriptStore } from '../../shell/store';
import { useTranscriptVersions } from './use-transcript-versions';

/** Answers held back until the test lets them go, by path. */
let pending: Map<string, Array<(response: Response) => void>>;
let asked: string[];

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function answer(path: string, response: Response) {
  const waiting = pending.get(path)?.shift();
  if (!waiting) throw new Error(`nothing asked for ${path}`);
  waiting(response);
}

beforeEach(() => {
  pending = new Map();
  asked = [];
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string) => {
      const path = url.slice(SERVICE_ORIGIN.length);
      asked.push(path);
      return new Promise<Response>((resolve) => pending.set(path, [...(pending.get(path) ?? []), resolve]));
    }),
  );
  vi.spyOn(console, 'error').mockImplementation(() => {});
  useTranscriptStore.setState({ selectedTranscript: null, recordings: [] });
});
afterEach(() => vi.unstubAllGlobals());

const FAMILY = { versions: [{ id: 'a', language: 'auto' }, { id: 'a-de', language: 'de' }] };

describe('useTranscriptVersions', () => {
  it('keeps the list for a switch inside the family and fetches for a transcript outside it', async () => {
    const { result, rerender } = renderHook(({ id }) => useTranscriptVersions(id), { initialProps: { id: 'a' as string | null } });
    expect(result.current.loading).toBe(true);
    await act(async () => answer('/api/transcripts/a/translations', json(FAMILY)));
    expect(result.current.versions.map((v) => v.id)).toEqual(['a', 'a-de']);
    expect(result.current.loading).toBe(false);

    rerender({ id: 'a-de' });
    expect(asked).toEqual(['/api/transcripts/a/translations']);

    rerender({ id: 'b c' });
    expect(result.current.versions).toEqual([]);
    expect(asked.at(-1)).toBe('/api/transcripts/b%20c/translations');

    rerender({ id: null });
    expect(result.current).toMatchObject({ versions: [], loading: false });
  });

  it('drops a list that answers after the selection moved to another family', async () => {
    const { result, rerender } = renderHook(({ id }) => useTranscriptVersions(id), { initialProps: { id: 'a' } });
    rerender({ id: 'b' });
    await act(async () => answer('/api/transcripts/a/translations', json(FAMILY)));
    expect(result.current).toMatchObject({ versions: [], loading: true });
    await act(async () => answer('/api/transcripts/b/translations', json({ versions: [{ id: 'b', language: 'en' }] })));
    expect(result.current.versions.map((v) => v.id)).toEqual(['b']);
    expect(result.current.loading).toBe(false);
  });

  it('logs a failed list and leaves it empty', async () => {
    const { result } = renderHook(() => useTranscriptVersions('a'));
    await act(async () => answer('/api/transcripts/a/translations', json({ error: 'x' }, 500)));
    expect(result.current).toMatchObject({ versions: [], loading: false });
    expect(console.error).toHaveBeenCalledWith('Failed to fetch translations:', expect.any(Error));
  });

  it('switches to a chosen version, and sends nothing for the one selected', async () => {
    useTranscriptStore.getState().setSelectedTranscript({ id: 'a', language: 'auto' });
    const { result } = renderHook(() => useTranscriptVersions('a'));
    await act(async () => answer('/api/transcripts/a/translations', json(FAMILY)));

    await act(() => result.current.choose('a'));
    expect(asked).toEqual(['/api/transcripts/a/translations']);

    let chosen!: Promise<void>;
    act(() => {
      chosen = result.current.choose('a-de');
    });
    await act(async () => {
      answer(
        '/api/transcripts/a-de',
        json({ transcript: { id: 'a-de', language: 'de', is_translation: true, original_transcript_id: 'a', filename: 'x.mp3' } }),
      );
      await chosen;
    });
    expect(useTranscriptStore.getState().selectedTranscript).toEqual({
      id: 'a-de',
      language: 'de',
      filename: 'x.mp3',
      transcript_text: '',
      is_translation: true,
      parent_id: 'a',
    });
  });

  it.each([
    ['a refused switch', json({ error: 'gone' }, 404)],
    ['an answer without a transcript', json({})],
  ])('%s keeps the selection', async (_name, response) => {
    useTranscriptStore.getState().setSelectedTranscript({ id: 'a' });
    const { result } = renderHook(() => useTranscriptVersions('a'));
    let chosen!: Promise<void>;
    act(() => {
      chosen = result.current.choose('a-de');
    });
    await act(async () => {
      answer('/api/transcripts/a-de', response);
      await chosen;
    });
    await waitFor(() => expect(useTranscriptStore.getState().selectedTranscript?.id).toBe('a'));
  });

  it('a switch that loads after the user selected another transcript is dropped', async () => {
    useTranscriptStore.getState().setSelectedTranscript({ id: 'a' });
    const { result } = renderHook(() => useTranscriptVersions('a'));
    let chosen!: Promise<void>;
    act(() => {
      chosen = result.current.choose('a-de');
    });
    useTranscriptStore.getState().setSelectedTranscript({ id: 'other' });
    await act(async () => {
      answer('/api/transcripts/a-de', json({ transcript: { id: 'a-de' } }));
      await chosen;
    });
    expect(useTranscriptStore.getState().selectedTranscript?.id).toBe('other');
  });
});
