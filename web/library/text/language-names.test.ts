import { describe, expect, it } from 'vitest';

import { getLanguageName, LANGUAGE_NAMES } from './language-names';

describe('language names', () => {
  it('hold 214 codes under 112 names', () => {
    expect(Object.keys(LANGUAGE_NAMES)).toHaveLength(214);
    expect(new Set(Object.values(LANGUAGE_NAMES)).size).toBe(112);
    expect(Object.keys(LANGUAGE_NAMES).filter((code) => code.length === 2)).toHaveLength(100);
    expect(Object.keys(LANGUAGE_NAMES).filter((code) => code.length === 3)).toHaveLength(114);
  });

  it.each([
    ['auto', 'English'],
    ['en', 'English'],
    ['EN', 'EN'],
    ['en-US', 'en-US'],
    ['jw', 'Javanese'],
    ['jv', 'jv'],
    ['my', 'Myanmar'],
    ['mya', 'Myanmar'],
    ['zsm', 'Malay'],
    ['swh', 'Swahili'],
    ['fil', 'Filipino'],
    ['haw', 'Hawaiian'],
    ['yue', 'Cantonese'],
    ['xx', 'xx'],
    ['toString', 'toString'],
  ])('%s reads as %s', (code, name) => {
    expect(getLanguageName(code)).toBe(name);
  });
});
