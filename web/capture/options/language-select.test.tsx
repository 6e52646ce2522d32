import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { LanguageSelect, type LanguageSelectProps } from './language-select';
import { ALL_TRANSCRIPTION_LANGUAGES, FALLBACK_PROVIDER_LANGUAGES } from './languages';
import {
  isLanguageList,
  languageOptions,
  PROVIDER_CACHE_TTL_MS,
  PROVIDER_LANGUAGES_KEY,
  readCachedProviderLanguages,
} from './provider-languages';

type Reply = { status: number; body: unknown } | 'network' | 'not-json';
let reply: Reply;
const fetchMock = vi.fn(async () => {
  if (reply === 'network') throw new TypeError('Failed to fetch');
  if (reply === 'not-json') return new Response('<html>', { status: 200 });
  return Response.json(reply.body, { status: reply.status });
});

beforeEach(() => {
  localStorage.clear();
  reply = 'network';
  fetchMock.mockClear();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const cache = (data: unknown, age = 0) =>
  localStorage.setItem(PROVIDER_LANGUAGES_KEY, JSON.stringify({ data, timestamp: Date.now() - age }));

async function mount(props: LanguageSelectProps = {}) {
  const view = render(<LanguageSelect {...props} />);
  await waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
  await act(async () => {});
  return view;
}

/** Opens the menu and gives the labels it lists. */
function listed(): string[] {
  fireEvent.keyDown(screen.getByRole('combobox'), { key: 'ArrowDown' });
  return screen.queryAllByRole('option').map((option) => option.textContent ?? '');
}

const shown = (container: HTMLElement) => container.querySelector('.rs__single-value, .rs__placeholder')?.textContent;

describe('the lists', () => {
  it('hold the languages in their fixed order, without a code twice', () => {
    expect(ALL_TRANSCRIPTION_LANGUAGES).toHaveLength(101);
    expect(new Set(ALL_TRANSCRIPTION_LANGUAGES.map((o) => o.value)).size).toBe(101);
    expect(ALL_TRANSCRIPTION_LANGUAGES.slice(10, 13).map((o) => o.value)).toEqual(['hi', 'af', 'sq']);
    expect(ALL_TRANSCRIPTION_LANGUAGES.at(-1)).toEqual({ value: 'yue', label: 'Cantonese' });
    expect(FALLBACK_PROVIDER_LANGUAGES).toHaveLength(77);
    const named = Object.fromEntries(FALLBACK_PROVIDER_LANGUAGES.map(({ code, name }) => [code, name]));
    expect([named['tl'], named['pt-BR'], named['ky'], named['zu'], named['nn'], named['fa']]).toEqual([
      'Tagalog',
      'Portuguese (Brazil)',
      'Kyrgyz',
      'Zulu',
      undefined,
      'Persian',
    ]);
  });

  it.each([
    ['translation', { forTranslation: true }, 100, 'English'],
    ['translation also on the top plan', { forTranslation: true, isHeron: true }, 100, 'English'],
    ['transcription', {}, 101, 'Auto-detect'],
  ])('%s shows %#', (_case, mode, count, first) => {
    const options = languageOptions(mode, []);
    expect([options.length, options[0]?.label]).toEqual([count, first]);
  });

  it('heads the provider list with "auto" and the featured languages it has, in the featured order', () => {
    const provider = [
      { value: 'ko', label: 'Korean' },
      { value: 'fr', label: 'Français' },
      { value: 'auto', label: 'Provider auto' },
      { value: 'en', label: 'English (US)' },
    ];
    expect(languageOptions({ isHeron: true }, provider).map((o) => o.label)).toEqual([
      'Auto-detect',
      'English (US)',
      'Français',
      'Korean',
      'Provider auto',
    ]);
  });

  it.each([
    ['an array of text pairs', [{ value: 'en', label: 'English' }], true],
    ['an empty array', [], true],
    ['an entry whose code is a number', [{ value: 1, label: 'One' }], false],
    ['an entry whose name is an object', [{ value: 'en', label: {} }], false],
    ['null inside', [null], false],
    ['an object', { value: 'en', label: 'English' }, false],
  ])('takes %s as a provider list: %s', (_case, value, taken) => {
    expect(isLanguageList(value)).toBe(taken);
  });

  it.each([
    ['fresh', 0, true],
    ['a week old to the millisecond', PROVIDER_CACHE_TTL_MS, true],
    ['older than a week', PROVIDER_CACHE_TTL_MS + 1000, false],
  ])('reads a cache entry that is %s: %s', (_case, age, used) => {
    const now = Date.now();
    localStorage.setItem(PROVIDER_LANGUAGES_KEY, JSON.stringify({ data: [{ value: 'en', label: 'E' }], timestamp: now - age }));
    expect(readCachedProviderLanguages(now) !== null).toBe(used);
    expect(localStorage.getItem(PROVIDER_LANGUAGES_KEY)).not.toBeNull();
  });
});

describe('LanguageSelect', () => {
  it('shows the top plan the fallback list when nothing fresher is known and the service fails', async () => {
    await mount({ isHeron: true, value: 'auto' });
    const labels = listed();
    expect(labels).toHaveLength(78);
    expect(labels.slice(0, 3)).toEqual(['Auto-detect', 'English', 'Spanish']);
    expect(labels[11]).toBe('Portuguese (Brazil)');
  });

  it.each([
    ['a fresh cache and a failing request keep the cache', [{ value: 'xx', label: 'Cached' }], 'network', ['Auto-detect', 'Cached']],
    ['an empty answer is taken and kept', null, { status: 200, body: [] }, ['Auto-detect']],
    ['a malformed answer changes nothing', [{ value: 'xx', label: 'Cached' }], { status: 200, body: [{ value: 1, label: {} }] }, ['Auto-detect', 'Cached']],
    ['a malformed cache counts as none', [{ value: 'xx', label: null }], 'not-json', 78],
    ['an error status changes nothing', null, { status: 500, body: [{ value: 'en', label: 'E' }] }, 78],
  ] as const)('%s', async (_case, cached, answer, expected) => {
    if (cached) cache(cached);
    reply = answer as Reply;
    await mount({ isHeron: true, value: 'auto' });
    const labels = listed();
    if (typeof expected === 'number') expect(labels).toHaveLength(expected);
    else expect(labels).toEqual(expected);
    const stored = JSON.parse(localStorage.getItem(PROVIDER_LANGUAGES_KEY) ?? 'null') as { data: unknown } | null;
    const answered = typeof answer === 'object' && answer.status === 200 && isLanguageList(answer.body);
    expect(stored?.data ?? null).toEqual(answered ? answer.body : cached);
  });

  it('asks the service whatever it shows, and caches a good answer with its time', async () => {
    reply = { status: 200, body: [{ value: 'gsw', label: 'Swiss German' }] };
    await mount({ forTranslation: true, defaultValue: 'en' });
    expect(fetchMock.mock.calls[0]).toEqual([expect.stringMatching(/\/api\/languages$/), expect.anything()]);
    const stored = JSON.parse(localStorage.getItem(PROVIDER_LANGUAGES_KEY) ?? '{}');
    expect(stored.data).toEqual([{ value: 'gsw', label: 'Swiss German' }]);
    expect(typeof stored.timestamp).toBe('number');
  });

  it('restores the stored preference on mount, stores each pick and filters as typed', async () => {
    localStorage.setItem('quellary-language-preference', 'de');
    const picks: string[] = [];
    const onLanguageChange = (code: string) => picks.push(code);
    const { container } = await mount({ onLanguageChange });
    expect(picks).toEqual(['de']);
    expect(shown(container)).toBe('German');

    const input = screen.getByRole('combobox');
    fireEvent.change(input, { target: { value: 'portug' } });
    expect(screen.queryAllByRole('option').map((o) => o.textContent)).toEqual(['Portuguese']);
    fireEvent.change(input, { target: { value: ' yue ' } });
    expect(screen.queryAllByRole('option').map((o) => o.textContent)).toEqual(['Cantonese']);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(picks).toEqual(['de', 'yue']);
    expect(localStorage.getItem('quellary-language-preference')).toBe('yue');
    fireEvent.change(input, { target: { value: 'klingon' } });
    expect(screen.getByText('No options')).not.toBeNull();
  });

  it.each([[''], ['en']])('with the default value "%s" neither reads nor writes the preference', async (defaultValue) => {
    localStorage.setItem('quellary-language-preference', 'de');
    const picks: string[] = [];
    const { container } = await mount({ defaultValue, forTranslation: true, placeholder: 'Language', onLanguageChange: (c) => picks.push(c) });
    expect(shown(container)).toBe(defaultValue === '' ? 'Language' : 'English');
    listed();
    fireEvent.click(screen.getByText('French'));
    expect(picks).toEqual(['fr']);
    expect(localStorage.getItem('quellary-language-preference')).toBe('de');
  });

  it('shows the placeholder for a code the list lacks, as after a plan change away from the top plan', async () => {
    reply = { status: 200, body: [{ value: 'gsw', label: 'Swiss German' }] };
    const view = await mount({ isHeron: true, value: 'gsw' });
    expect(shown(view.container)).toBe('Swiss German');
    view.rerender(<LanguageSelect isHeron={false} value="gsw" />);
    expect(shown(view.container)).toBe('Select language...');
  });
});
