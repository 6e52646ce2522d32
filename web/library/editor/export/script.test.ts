import { describe, expect, it } from 'vitest';

import { detectScript, PDF_FONTS } from './script';

describe('detectScript', () => {
  it.each([
    ['Meeting\nHello world', 'latin'],
    ['', 'latin'],
    ['ミーティング\n会议记录内容', 'cjk-jp'],
    ['회의\n中文内容', 'cjk-ko'],
    ['会议\n内容', 'cjk-han'],
    ['Call\nHello مرحبا everyone', 'arabic'],
    ['x\nשלום سلام', 'arabic'],
    ['x\nשלוםש سلام', 'hebrew'],
    ['x\nनमस्ते दुनिया', 'devanagari'],
    ['x\nПривет мир', 'cyrillic'],
    ['x\nΓειά σου', 'greek'],
    ['x\nཀཁག', 'tibetan'],
    ['x\nПривет αβγδεζηθ', 'greek'],
  ])('%j is %s', (text, script) => {
    expect(detectScript(text)).toBe(script);
  });

  it('names 23 font files for 25 scripts', () => {
    expect(Object.keys(PDF_FONTS)).toHaveLength(25);
    expect(new Set(Object.values(PDF_FONTS).map((font) => font.path)).size).toBe(23);
    expect(PDF_FONTS.tibetan).toEqual({ path: '/fonts/NotoSerifTibetan-Regular.ttf', name: 'NotoSerifTibetan' });
  });
});
