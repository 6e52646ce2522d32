// The searchable language picker: the built-in transcription list, the same without "auto" for answers and
// translations, or the provider's list for the top plan. Used for the transcription language it also keeps the
// user's last pick across restarts.
import { Globe } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import Select, { components, type SingleValueProps, type PlaceholderProps, type StylesConfig } from 'react-select';

import { cn } from '../../shell/kit';
import type { LanguageOption } from './languages';
import { fetchProviderLanguages, initialProviderLanguages, languageOptions } from './provider-languages';
import { LANGUAGE_PREFERENCE_KEY } from './transcription-settings';

export interface LanguageSelectProps {
  /** Called with the code of every pick, and with the restored preference. */
  onLanguageChange?: (code: string) => void;
  /** When given (and not null), the code whose option is shown. */
  value?: string | null | undefined;
  disabled?: boolean;
  placeholder?: string;
  /** The first selection; "auto" also restores and stores the language preference. */
  defaultValue?: string;
  className?: string;
  /** The built-in list without "auto". */
  forTranslation?: boolean;
  /** The provider's list (not with `forTranslation`). */
  isHeron?: boolean;
  menuPlacement?: 'top' | 'bottom';
}

function readPreference(): string {
  try {
    return localStorage.getItem(LANGUAGE_PREFERENCE_KEY) ?? '';
  } catch {
    return '';
  }
}

function writePreference(code: string): void {
  try {
    localStorage.setItem(LANGUAGE_PREFERENCE_KEY, code);
  } catch {
    // The pick holds for now even when it cannot be remembered.
  }
}

const withGlobe = (content: ReactNode) => (
  <span className="flex min-w-0 items-center gap-1.5">
    <Globe aria-hidden="true" className="h-3.5 w-3.5 shrink-0" />
    <span className="truncate">{content}</span>
  </span>
);

function ShownLanguage(props: SingleValueProps<LanguageOption, false>) {
  return (
    <components.SingleValue {...props}>
      <span className="font-medium">{withGlobe(props.children)}</span>
    </components.SingleValue>
  );
}

function LanguagePlaceholder(props: PlaceholderProps<LanguageOption, false>) {
  return <components.Placeholder {...props}>{withGlobe(props.children)}</components.Placeholder>;
}

const colour = (name: string) => `hsl(var(--${name}))`;

const STYLES: StylesConfig<LanguageOption, false> = {
  control: (base) => ({
    ...base,
    minHeight: 32,
    height: 32,
    backgroundColor: 'transparent',
    borderColor: colour('input'),
    boxShadow: 'none',
    fontSize: '0.75rem',
    '&:hover': { borderColor: colour('input') },
  }),
  valueContainer: (base) => ({ ...base, padding: '0 4px 0 8px' }),
  singleValue: (base) => ({ ...base, color: colour('foreground') }),
  placeholder: (base) => ({ ...base, color: colour('muted-foreground') }),
  input: (base) => ({ ...base, color: colour('foreground'), margin: 0, padding: 0 }),
  indicatorSeparator: () => ({ display: 'none' }),
  dropdownIndicator: (base) => ({ ...base, padding: '0 4px', color: colour('muted-foreground') }),
  menu: (base) => ({
    ...base,
    backgroundColor: colour('muted'),
    border: `1px solid ${colour('border')}`,
    boxShadow: '0 1px 2px 0 rgb(0 0 0 / 0.05)',
    zIndex: 9999,
  }),
  menuList: (base) => ({
    ...base,
    maxHeight: 150,
    paddingTop: 0,
    paddingBottom: 0,
    '&::-webkit-scrollbar': { width: 6 },
    '&::-webkit-scrollbar-thumb': { backgroundColor: colour('border'), borderRadius: 3 },
  }),
  option: (base, state) => ({
    ...base,
    fontSize: '0.75rem',
    color: colour('foreground'),
    backgroundColor: state.isFocused || state.isSelected ? colour('border') : 'transparent',
    '&:active': { backgroundColor: colour('border') },
  }),
  noOptionsMessage: (base) => ({ ...base, fontSize: '0.75rem' }),
};

export function LanguageSelect({
  onLanguageChange,
  value,
  disabled = false,
  placeholder = 'Select language...',
  defaultValue = 'auto',
  className,
  forTranslation = false,
  isHeron = false,
  menuPlacement = 'top',
}: LanguageSelectProps) {
  const [selection, setSelection] = useState(defaultValue);
  const [provider, setProvider] = useState<LanguageOption[]>(() => initialProviderLanguages());

  // Every select asks once when it mounts, whatever it shows, so that a plan that becomes known later finds a
  // fresh list.
  useEffect(() => {
    let live = true;
    void fetchProviderLanguages().then((list) => {
      if (live && list) setProvider(list);
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (defaultValue !== 'auto') return;
    const stored = readPreference();
    if (!stored) return;
    setSelection(stored);
    onLanguageChange?.(stored);
  }, [defaultValue, onLanguageChange]);

  const options = languageOptions({ forTranslation, isHeron }, provider);
  const code = value ?? selection;
  const shown = options.find((option) => option.value === code) ?? null;

  const pick = (option: LanguageOption | null) => {
    if (!option) return;
    setSelection(option.value);
    if (defaultValue === 'auto') writePreference(option.value);
    onLanguageChange?.(option.value);
  };

  return (
    <div className={cn('w-full', disabled && 'opacity-50', className)}>
      <Select<LanguageOption, false>
        classNamePrefix="rs"
        options={options}
        value={shown}
        onChange={pick}
        isDisabled={disabled}
        isSearchable
        isClearable={false}
        placeholder={placeholder}
        menuPlacement={menuPlacement}
        components={{ SingleValue: ShownLanguage, Placeholder: LanguagePlaceholder }}
        styles={STYLES}
        aria-label="Language"
      />
    </div>
  );
}
