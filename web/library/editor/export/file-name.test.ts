import { describe, expect, it } from 'vitest';

import { exportFileName } from './file-name';

describe('exportFileName', () => {
  it.each([
    [{ filename: 'Meeting.mp3' }, 'Meeting'],
    [{ filename: 'a.b.c' }, 'a.b'],
    [{ filename: 'no-extension' }, 'no-extension'],
    [{ filename: 'Meeting_de', is_translation: true, language: 'de' }, 'Meeting (de)'],
    [{ filename: 'Call_es.mp3', is_translation: true, language: 'es' }, 'Call_es (es)'],
    [{ filename: 'Call_es', is_translation: true, language: 'es' }, 'Call (es)'],
    [{ filename: 'Call.mp3', is_translation: true, language: 'fr' }, 'Call (fr)'],
    [{ filename: 'Call_es.mp3', language: 'es' }, 'Call_es'],
    [{ filename: 'Call_es', is_translation: true }, 'Call_es'],
    [{ filename: '../../etc/passwd.mp3' }, 'passwd'],
    [{ filename: 'C:\\Users\\x\\Talk.mp3' }, 'Talk'],
    [{ filename: 'Q&A: "why?" <draft>|*.mp3' }, 'Q&A_ _why__ _draft___'],
    [{ filename: 'line\nbreak.mp3' }, 'line_break'],
    [{ filename: 'ends with dots...' }, 'ends with dots'],
    [{}, 'transcript'],
    [{ filename: '.mp3' }, 'transcript'],
  ])('%j is offered as %j', (transcript, name) => {
    expect(exportFileName(transcript)).toBe(name);
  });
});
