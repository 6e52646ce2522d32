// The languages the select offers: the built-in transcription lists, and the fallback for the provider's own
// list while nothing fresher is known.

export interface LanguageOption {
  value: string;
  label: string;
}

/** "auto" first, then the featured languages. */
export const TRANSCRIPTION_LANGUAGES: readonly LanguageOption[] = [
  { value: 'auto', label: 'Auto-detect' },
  { value: 'en', label: 'English' },
  { value: 'es', label: 'Spanish' },
  { value: 'fr', label: 'French' },
  { value: 'de', label: 'German' },
  { value: 'pt', label: 'Portuguese' },
  { value: 'ru', label: 'Russian' },
  { value: 'zh', label: 'Chinese (Mandarin)' },
  { value: 'ja', label: 'Japanese' },
  { value: 'ar', label: 'Arabic' },
  { value: 'hi', label: 'Hindi' },
];

/** The codes after "auto": they head the provider's list in this order. */
export const FEATURED_LANGUAGE_CODES: readonly string[] = TRANSCRIPTION_LANGUAGES.slice(1).map((option) => option.value);

const MORE_LANGUAGES: ReadonlyArray<readonly [string, string]> = [
  ['af', 'Afrikaans'],
  ['sq', 'Albanian'],
  ['am', 'Amharic'],
  ['as', 'Assamese'],
  ['hy', 'Armenian'],
  ['az', 'Azerbaijani'],
  ['ba', 'Bashkir'],
  ['eu', 'Basque'],
  ['be', 'Belarusian'],
  ['bn', 'Bengali'],
  ['bo', 'Tibetan'],
  ['br', 'Breton'],
  ['bs', 'Bosnian'],
  ['bg', 'Bulgarian'],
  ['ca', 'Catalan'],
  ['hr', 'Croatian'],
  ['cs', 'Czech'],
  ['da', 'Danish'],
  ['nl', 'Dutch'],
  ['et', 'Estonian'],
  ['fo', 'Faroese'],
  ['fi', 'Finnish'],
  ['gl', 'Galician'],
  ['ka', 'Georgian'],
  ['el', 'Greek'],
  ['gu', 'Gujarati'],
  ['ht', 'Haitian Creole'],
  ['ha', 'Hausa'],
  ['haw', 'Hawaiian'],
  ['he', 'Hebrew'],
  ['hu', 'Hungarian'],
  ['is', 'Icelandic'],
  ['id', 'Indonesian'],
  ['it', 'Italian'],
  ['jw', 'Javanese'],
  ['kn', 'Kannada'],
  ['kk', 'Kazakh'],
  ['km', 'Khmer'],
  ['ko', 'Korean'],
  ['lo', 'Lao'],
  ['la', 'Latin'],
  ['lv', 'Latvian'],
  ['lt', 'Lithuanian'],
  ['lb', 'Luxembourgish'],
  ['ln', 'Lingala'],
  ['mk', 'Macedonian'],
  ['mg', 'Malagasy'],
  ['ms', 'Malay'],
  ['ml', 'Malayalam'],
  ['mt', 'Maltese'],
  ['mi', 'Maori'],
  ['mr', 'Marathi'],
  ['mn', 'Mongolian'],
  ['my', 'Myanmar (Burmese)'],
  ['ne', 'Nepali'],
  ['nn', 'Norwegian Nynorsk'],
  ['no', 'Norwegian'],
  ['oc', 'Occitan'],
  ['ps', 'Pashto'],
  ['fa', 'Persian'],
  ['pl', 'Polish'],
  ['pa', 'Punjabi'],
  ['ro', 'Romanian'],
  ['sa', 'Sanskrit'],
  ['sr', 'Serbian'],
  ['sn', 'Shona'],
  ['sd', 'Sindhi'],
  ['si', 'Sinhala'],
  ['sk', 'Slovak'],
  ['sl', 'Slovenian'],
  ['so', 'Somali'],
  ['su', 'Sundanese'],
  ['sw', 'Swahili'],
  ['sv', 'Swedish'],
  ['tl', 'Tagalog (Filipino)'],
  ['tg', 'Tajik'],
  ['ta', 'Tamil'],
  ['tt', 'Tatar'],
  ['te', 'Telugu'],
  ['th', 'Thai'],
  ['tr', 'Turkish'],
  ['tk', 'Turkmen'],
  ['uk', 'Ukrainian'],
  ['ur', 'Urdu'],
  ['uz', 'Uzbek'],
  ['vi', 'Vietnamese'],
  ['cy', 'Welsh'],
  ['yi', 'Yiddish'],
  ['yo', 'Yoruba'],
  ['yue', 'Cantonese'],
];

/** Every language the service transcribes: the built-in list, then the rest. */
export const ALL_TRANSCRIPTION_LANGUAGES: readonly LanguageOption[] = [
  ...TRANSCRIPTION_LANGUAGES,
  ...MORE_LANGUAGES.map(([value, label]) => ({ value, label })),
];

/** The built-in list without "auto": for picking the language of an answer or a translation. */
export const TRANSLATION_LANGUAGES: readonly LanguageOption[] = ALL_TRANSCRIPTION_LANGUAGES.filter(
  (option) => option.value !== 'auto',
);

const nameOf = (code: string): string => ALL_TRANSCRIPTION_LANGUAGES.find((option) => option.value === code)?.label ?? code;

const OWN_NAMES: Readonly<Record<string, string>> = {
  tl: 'Tagalog',
  'pt-BR': 'Portuguese (Brazil)',
  ky: 'Kyrgyz',
  zu: 'Zulu',
};

const FALLBACK_CODES = [
  'en', 'es', 'fr', 'de', 'pt', 'pt-BR', 'ru', 'zh', 'ja', 'ar', 'hi', 'ko', 'it', 'nl', 'pl', 'tr', 'vi', 'id', 'th', 'sv',
  'uk', 'he', 'el', 'cs', 'ro', 'hu', 'da', 'no', 'fi', 'ms', 'tl', 'bn', 'fa', 'ur', 'ta', 'te', 'mr', 'pa', 'gu', 'kn',
  'bg', 'sr', 'hr', 'sk', 'ca', 'sw', 'ne', 'mn', 'kk', 'sl', 'lv', 'lt', 'et', 'bs', 'mk', 'sq', 'be', 'ka', 'hy', 'az',
  'gl', 'is', 'mt', 'cy', 'eu', 'si', 'so', 'uz', 'ky', 'tg', 'tk', 'ps', 'yi', 'yo', 'af', 'zu', 'am',
] as const;

/** The provider's languages as far as the interface knows them without asking. */
export const FALLBACK_PROVIDER_LANGUAGES: ReadonlyArray<{ code: string; name: string }> = FALLBACK_CODES.map((code) => ({
  code,
  name: OWN_NAMES[code] ?? nameOf(code),
}));
