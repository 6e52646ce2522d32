// The select under the editor that lists the original and the translations of the selected transcript and
// switches between them.
import { Select, SelectContent, SelectTrigger, SelectValue } from '../../shell/kit/select';
import { useTranscriptStore } from '../../shell/store';
import { LANGUAGE_NAMES } from '../text/language-names';
import { SelectItemNoCheck } from './select-item-no-check';
import { useTranscriptVersions } from './use-transcript-versions';
import { versionLabels, versionTriggerText } from './version-labels';

export interface TranscriptVersionSelectProps {
  disabled?: boolean;
  /** Where the menu opens. */
  side?: 'top' | 'bottom';
}

export function TranscriptVersionSelect({ disabled = false, side = 'bottom' }: TranscriptVersionSelectProps) {
  const selected = useTranscriptStore((state) => state.selectedTranscript);
  const { versions, loading, choose } = useTranscriptVersions(selected?.id ?? null);
  const labels = versionLabels(versions, LANGUAGE_NAMES);
  const listed = selected && labels.some((entry) => entry.id === selected.id) ? selected.id : undefined;
  const text = versionTriggerText(loading, labels, selected, LANGUAGE_NAMES);

  return (
    <Select
      value={listed ?? ''}
      onValueChange={(id) => void choose(id)}
      disabled={disabled || !selected || versions.length <= 1}
    >
      <SelectTrigger
        className="h-8 w-[110px] px-2 text-left text-xs md:w-[124px] [&>span]:truncate"
        aria-label="Transcript version"
        data-slot="versions"
      >
        <SelectValue placeholder={text}>{text}</SelectValue>
      </SelectTrigger>
      <SelectContent side={side}>
        {labels.map((entry) => (
          <SelectItemNoCheck key={entry.id} value={entry.id} className="text-xs">
            {entry.label}
          </SelectItemNoCheck>
        ))}
      </SelectContent>
    </Select>
  );
}
