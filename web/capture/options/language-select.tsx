// Stand-in: a searchable field over the language names. Typing filters the list, Enter or a click picks; the
// stored language preference is neither read nor written.
import { useId, useState, type KeyboardEvent } from 'react';

import { cn } from '../../shell/kit/cn';
import { LANGUAGE_NAMES } from '../../library/text/language-names';

// One entry per name: the first of its codes, which is the two-letter one where there is one.
const OPTIONS = [...new Map(Object.entries(LANGUAGE_NAMES).reverse().map(([code, name]) => [name, code])).entries()]
  .map(([name, code]) => ({ code, name }))
  .sort((a, b) => a.name.localeCompare(b.name));

export interface LanguageSelectProps {
  onLanguageChange?: (code: string) => void;
  value?: string | null | undefined;
  disabled?: boolean;
  placeholder?: string;
  defaultValue?: string;
  className?: string;
  /** The list without "auto". */
  forTranslation?: boolean;
  isHeron?: boolean;
  menuPlacement?: 'top' | 'bottom';
}

export function LanguageSelect({
  onLanguageChange,
  value,
  disabled = false,
  placeholder = 'Select language...',
  defaultValue = 'auto',
  className,
  forTranslation = false,
}: LanguageSelectProps) {
  const [selection, setSelection] = useState(defaultValue);
  const [query, setQuery] = useState<string | null>(null);
  const listId = useId();
  const options = OPTIONS.filter((option) => !(forTranslation && option.code === 'auto'));
  const code = value ?? selection;
  const shown = options.find((option) => option.code === code)?.name ?? '';
  const matches = query === null ? [] : options.filter((option) => option.name.toLowerCase().includes(query.toLowerCase()));

  const pick = (picked: string) => {
    setSelection(picked);
    setQuery(null);
    onLanguageChange?.(picked);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') setQuery(null);
    if (event.key !== 'Enter' || !matches[0]) return;
    event.preventDefault();
    pick(matches[0].code);
  };

  return (
    <div className={cn('relative w-full', disabled && 'opacity-50', className)}>
      <input
        role="combobox"
        aria-label="Language"
        aria-expanded={query !== null}
        aria-controls={listId}
        className="h-8 w-full rounded-md border border-input bg-transparent px-2 text-xs"
        placeholder={placeholder}
        disabled={disabled}
        value={query ?? shown}
        onFocus={() => setQuery('')}
        onBlur={() => setQuery(null)}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {query !== null && matches.length > 0 && (
        <ul id={listId} role="listbox" className="absolute z-50 max-h-[150px] w-full overflow-y-auto rounded-md border bg-muted text-xs">
          {matches.map((option) => (
            <li
              key={option.code}
              role="option"
              aria-selected={option.code === code}
              className="cursor-pointer px-2 py-1 hover:bg-border"
              onMouseDown={(event) => {
                event.preventDefault();
                pick(option.code);
              }}
            >
              {option.name}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
