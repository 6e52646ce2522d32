import { describe, expect, it } from 'vitest';

import { versionLabels, versionName, versionsOf, versionTriggerText } from './version-labels';

const NAMES = { en: 'English', de: 'German', es: 'Spanish' };

describe('version labels', () => {
  it('counts per name in the service order', () => {
    const versions = [
      { id: 'a', language: 'auto' },
      { id: 'b', language: 'en' },
      { id: 'c', language: 'en' },
      { id: 'd', language: 'de' },
      { id: 'e', language: '' },
      { id: 'f', language: 'xx' },
      { id: 'g', language: null },
    ];
    expect(versionLabels(versions, NAMES).map((entry) => entry.label)).toEqual([
      'Original ver.',
      'English ver.',
      'English ver. 2',
      'German ver.',
      'Original ver. 2',
      'xx ver.',
      'Original ver. 3',
    ]);
  });

  it('takes no name from the table\'s prototype', () => {
    expect(versionName('constructor', NAMES)).toBe('constructor');
  });

  it.each([
    ['while loading', true, [], { id: 'b', language: 'en' }, 'Loading...'],
    ['a listed selection', false, [{ id: 'b', label: 'English ver. 2' }], { id: 'b', language: 'en' }, 'English ver. 2'],
    ['an unlisted selection with a language', false, [], { id: 'z', language: 'es' }, 'Spanish ver.'],
    ['an unlisted selection detected automatically', false, [], { id: 'z', language: 'auto' }, 'Original ver.'],
    ['an unlisted selection without a language', false, [], { id: 'z' }, 'Version'],
    ['no selection', false, [], null, 'Version'],
  ])('the trigger %s', (_name, loading, labels, selected, text) => {
    expect(versionTriggerText(loading, labels, selected, NAMES)).toBe(text);
  });

  it('reads the versions of an answer, and nothing from an answer without them', () => {
    expect(versionsOf({ versions: [{ id: 'a', language: 'en', extra: 1 }, { language: 'de' }, 'x', { id: 'b' }] })).toEqual([
      { id: 'a', language: 'en' },
      { id: 'b', language: null },
    ]);
    expect(versionsOf({})).toBeNull();
    expect(versionsOf(null)).toBeNull();
  });
});
