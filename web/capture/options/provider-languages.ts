// The provider's language list for the top plan: asked of the service, kept in local storage for a week, and
// used only when every entry is a text code with a text name, so that a malformed reply can neither break the
// select nor stay in the cache.
import { apiFetch } from '../../shell/session';
import {
  ALL_TRANSCRIPTION_LANGUAGES,
  FALLBACK_PROVIDER_LANGUAGES,
  FEATURED_LANGUAGE_CODES,
  TRANSLATION_LANGUAGES,
  type LanguageOption,
} from './languages';

export const PROVIDER_LANGUAGES_KEY = 'quellary-provider-languages-v1';
export const PROVIDER_CACHE_TTL_MS = 7 * 24 * 60 * 60 * 1000;

const AUTO_DETECT: LanguageOption = { value: 'auto', label: 'Auto-detect' };

export function isLanguageList(value: unknown): value is LanguageOption[] {
  return (
    Array.isArray(value) &&
    value.every(
      (entry) =>
        typeof entry === 'object' &&
        entry !== null &&
        typeof (entry as { value?: unknown }).value === 'string' &&
        typeof (entry as { label?: unknown }).label === 'string',
    )
  );
}

/** The cached list while it is at most a week old and well formed; otherwise null (a stale entry stays). */
export function readCachedProviderLanguages(now: number = Date.now()): LanguageOption[] | null {
  let entry: unknown;
  try {
    const text = localStorage.getItem(PROVIDER_LANGUAGES_KEY);
    if (text === null) return null;
    entry = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof entry !== 'object' || entry === null) return null;
  const { data, timestamp } = entry as { data?: unknown; timestamp?: unknown };
  if (typeof timestamp !== 'number' || !(now - timestamp <= PROVIDER_CACHE_TTL_MS)) return null;
  return isLanguageList(data) ? data : null;
}

export function writeCachedProviderLanguages(data: LanguageOption[], now: number = Date.now()): void {
  try {
    localStorage.setItem(PROVIDER_LANGUAGES_KEY, JSON.stringify({ data, timestamp: now }));
  } catch {
    // The list holds for this select even when it cannot be kept.
  }
}

export const fallbackProviderLanguages = (): LanguageOption[] =>
  FALLBACK_PROVIDER_LANGUAGES.map(({ code, name }) => ({ value: code, label: name }));

/** What a select starts with, before the service has answered. */
export function initialProviderLanguages(now: number = Date.now()): LanguageOption[] {
  return readCachedProviderLanguages(now) ?? fallbackProviderLanguages();
}

/** The service's list, cached on the way; null for any failure, which changes nothing. */
export async function fetchProviderLanguages(): Promise<LanguageOption[] | null> {
  try {
    const response = await apiFetch('/api/languages');
    if (!response.ok) return null;
    const body = (await response.json()) as unknown;
    if (!isLanguageList(body)) return null;
    writeCachedProviderLanguages(body);
    return body;
  } catch {
    return null;
  }
}

export interface ListMode {
  forTranslation?: boolean | undefined;
  isHeron?: boolean | undefined;
}

/** The options shown: the built-in lists, or, for the top plan, the provider's list headed by the featured. */
export function languageOptions({ forTranslation, isHeron }: ListMode, provider: readonly LanguageOption[]): readonly LanguageOption[] {
  if (forTranslation) return TRANSLATION_LANGUAGES;
  if (!isHeron) return ALL_TRANSCRIPTION_LANGUAGES;
  const featured = FEATURED_LANGUAGE_CODES.flatMap((code) => provider.find((option) => option.value === code) ?? []);
  const rest = provider.filter((option) => !FEATURED_LANGUAGE_CODES.includes(option.value));
  return [AUTO_DETECT, ...featured, ...rest];
}
