// Which script a text is written in, to print it in one Noto font that has its letters.

export type ScriptId =
  | 'cjk-jp'
  | 'cjk-ko'
  | 'cjk-han'
  | 'arabic'
  | 'hebrew'
  | 'devanagari'
  | 'bengali'
  | 'thai'
  | 'tamil'
  | 'telugu'
  | 'malayalam'
  | 'kannada'
  | 'gujarati'
  | 'gurmukhi'
  | 'sinhala'
  | 'myanmar'
  | 'khmer'
  | 'lao'
  | 'georgian'
  | 'armenian'
  | 'ethiopic'
  | 'tibetan'
  | 'cyrillic'
  | 'greek'
  | 'latin';

type Range = readonly [number, number];

/** The scripts in the order that decides ties, with the characters counted for each. */
export const SCRIPT_PATTERNS: ReadonlyArray<{ id: Exclude<ScriptId, 'latin'>; ranges: readonly Range[] }> = [
  { id: 'cjk-jp', ranges: [[0x3040, 0x309f], [0x30a0, 0x30ff]] },
  { id: 'cjk-ko', ranges: [[0xac00, 0xd7af], [0x1100, 0x11ff]] },
  { id: 'cjk-han', ranges: [[0x3400, 0x4dbf], [0x4e00, 0x9fff]] },
  { id: 'arabic', ranges: [[0x0600, 0x06ff], [0x0750, 0x077f], [0x08a0, 0x08ff], [0xfb50, 0xfdff], [0xfe70, 0xfeff]] },
  { id: 'hebrew', ranges: [[0x0590, 0x05ff], [0xfb1d, 0xfb4f]] },
  { id: 'devanagari', ranges: [[0x0900, 0x097f]] },
  { id: 'bengali', ranges: [[0x0980, 0x09ff]] },
  { id: 'thai', ranges: [[0x0e00, 0x0e7f]] },
  { id: 'tamil', ranges: [[0x0b80, 0x0bff]] },
  { id: 'telugu', ranges: [[0x0c00, 0x0c7f]] },
  { id: 'malayalam', ranges: [[0x0d00, 0x0d7f]] },
  { id: 'kannada', ranges: [[0x0c80, 0x0cff]] },
  { id: 'gujarati', ranges: [[0x0a80, 0x0aff]] },
  { id: 'gurmukhi', ranges: [[0x0a00, 0x0a7f]] },
  { id: 'sinhala', ranges: [[0x0d80, 0x0dff]] },
  { id: 'myanmar', ranges: [[0x1000, 0x109f], [0xa9e0, 0xa9ff], [0xaa60, 0xaa7f]] },
  { id: 'khmer', ranges: [[0x1780, 0x17ff], [0x19e0, 0x19ff]] },
  { id: 'lao', ranges: [[0x0e80, 0x0eff]] },
  { id: 'georgian', ranges: [[0x10a0, 0x10ff], [0x2d00, 0x2d2f]] },
  { id: 'armenian', ranges: [[0x0530, 0x058f], [0xfb13, 0xfb17]] },
  { id: 'ethiopic', ranges: [[0x1200, 0x137f], [0x1380, 0x139f], [0x2d80, 0x2ddf]] },
  { id: 'tibetan', ranges: [[0x0f00, 0x0fff]] },
  { id: 'cyrillic', ranges: [[0x0400, 0x04ff], [0x0500, 0x052f]] },
  { id: 'greek', ranges: [[0x0370, 0x03ff], [0x1f00, 0x1fff]] },
];

export interface PdfFont {
  /** Under the web interface's own files. */
  path: string;
  /** The font family name in the PDF. */
  name: string;
}

const noto = (family: string): PdfFont => ({ path: `/fonts/${family}-Regular.ttf`, name: family });

export const PDF_FONTS: Readonly<Record<ScriptId, PdfFont>> = {
  'cjk-jp': noto('NotoSansJP'),
  'cjk-ko': noto('NotoSansKR'),
  'cjk-han': noto('NotoSansSC'),
  arabic: noto('NotoSansArabic'),
  hebrew: noto('NotoSansHebrew'),
  devanagari: noto('NotoSansDevanagari'),
  bengali: noto('NotoSansBengali'),
  thai: noto('NotoSansThai'),
  tamil: noto('NotoSansTamil'),
  telugu: noto('NotoSansTelugu'),
  malayalam: noto('NotoSansMalayalam'),
  kannada: noto('NotoSansKannada'),
  gujarati: noto('NotoSansGujarati'),
  gurmukhi: noto('NotoSansGurmukhi'),
  sinhala: noto('NotoSansSinhala'),
  myanmar: noto('NotoSansMyanmar'),
  khmer: noto('NotoSansKhmer'),
  lao: noto('NotoSansLao'),
  georgian: noto('NotoSansGeorgian'),
  armenian: noto('NotoSansArmenian'),
  ethiopic: noto('NotoSansEthiopic'),
  tibetan: noto('NotoSerifTibetan'),
  cyrillic: noto('NotoSans'),
  greek: noto('NotoSans'),
  latin: noto('NotoSans'),
};

// Each BMP code unit to the index of its script in SCRIPT_PATTERNS (255: none), built once.
let scriptOfUnit: Uint8Array | null = null;
function lookup(): Uint8Array {
  if (scriptOfUnit) return scriptOfUnit;
  const table = new Uint8Array(0x10000).fill(255);
  SCRIPT_PATTERNS.forEach(({ ranges }, index) => {
    for (const [from, to] of ranges) table.fill(index, from, to + 1);
  });
  scriptOfUnit = table;
  return table;
}

/** Kana, hangul and han win in that order; otherwise the most frequent script (earlier on ties), else latin. */
export function detectScript(text: string): ScriptId {
  const table = lookup();
  const counts = new Array<number>(SCRIPT_PATTERNS.length).fill(0);
  for (let i = 0; i < text.length; i++) {
    const index = table[text.charCodeAt(i)] as number;
    if (index !== 255) counts[index] = (counts[index] as number) + 1;
  }
  for (const id of ['cjk-jp', 'cjk-ko', 'cjk-han'] as const) {
    if ((counts[SCRIPT_PATTERNS.findIndex((pattern) => pattern.id === id)] as number) > 0) return id;
  }
  let best: ScriptId = 'latin';
  let bestCount = 0;
  SCRIPT_PATTERNS.forEach(({ id }, index) => {
    if (index < 3) return;
    const count = counts[index] as number;
    if (count > bestCount) {
      best = id;
      bestCount = count;
    }
  });
  return best;
}
