// The options row that each capture view shows beside its capture area: output format, speaker detection,
// auto-open and the input language. Nothing in it is ever disabled; a run takes what it says when it starts.
import { Check } from 'lucide-react';
import { useState, type ReactNode } from 'react';

import { useBalance } from '../../shell/account/balance';
import { cn, Popover, PopoverContent, PopoverTrigger } from '../../shell/kit';
import { LanguageSelect } from './language-select';
import { SegmentedControl } from './segmented-control';
import { SpeakersPaywallDialog } from './speakers-paywall-dialog';
import { planHasSpeakerDetection, useTranscriptionSettings } from './transcription-settings';

export const LANGUAGE_HINT = 'Auto-detect identifies the language automatically. For best results, select one manually.';

const FORMAT_OPTIONS = [
  { value: 'plain', label: 'Text Only' },
  {
    value: 'timestamps',
    label: (
      <>
        <span className="max-[370px]:hidden">+ </span>Timecodes
      </>
    ),
  },
] as const;
const SHORTER_FORMAT_LABELS = [
  ['Text Only', 'Timecodes'],
  ['Text', 'Timecodes'],
];

export interface TranscriptionOptionsProps {
  autoOpen: boolean;
  onAutoOpenChange: (value: boolean) => void;
  /**
   * When the wide layout's language hint shows: the recorders show it unless the balance's plan is null (so also
   * before the balance has loaded), the file view only once the balance has a plan.
   */
  hint?: 'recorder' | 'file';
}

function OptionBox({ checked, onToggle, children }: { checked: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      onClick={onToggle}
      className="flex items-center gap-1.5 whitespace-nowrap text-xs text-foreground"
    >
      <span className="flex h-4 w-4 shrink-0 items-center justify-center rounded-sm border-2 border-muted-foreground/60">
        {checked && <Check aria-hidden="true" className="h-3 w-3" strokeWidth={3} />}
      </span>
      {children}
    </button>
  );
}

export function TranscriptionOptions({ autoOpen, onAutoOpenChange, hint = 'recorder' }: TranscriptionOptionsProps) {
  const { balance } = useBalance();
  const outputFormat = useTranscriptionSettings((state) => state.outputFormat);
  const enableDiarization = useTranscriptionSettings((state) => state.enableDiarization);
  const transcriptionLanguage = useTranscriptionSettings((state) => state.transcriptionLanguage);
  const setOutputFormat = useTranscriptionSettings((state) => state.setOutputFormat);
  const setEnableDiarization = useTranscriptionSettings((state) => state.setEnableDiarization);
  const setTranscriptionLanguage = useTranscriptionSettings((state) => state.setTranscriptionLanguage);
  const [paywallPlan, setPaywallPlan] = useState<string | null>(null);

  const plan = balance?.plan;
  const showHint = hint === 'recorder' ? plan !== null : Boolean(plan);

  const onSpeakers = () => {
    if (!balance) return;
    if (planHasSpeakerDetection(plan)) setEnableDiarization(!enableDiarization);
    else setPaywallPlan(typeof plan === 'string' && plan !== '' ? plan : 'plover');
  };

  return (
    <div className="flex flex-row flex-wrap gap-4 @3xl:flex-col" data-options-row="">
      <div className="flex min-w-[150px] flex-1 basis-0 flex-col gap-2 @3xl:flex-none @3xl:basis-auto">
        <h3 className="text-sm font-medium">Result</h3>
        <div className="min-w-0">
          <SegmentedControl
            options={FORMAT_OPTIONS}
            value={outputFormat}
            onChange={setOutputFormat}
            compact
            shorterLabels={SHORTER_FORMAT_LABELS}
          />
        </div>
        <div className="flex flex-wrap items-center gap-x-4 gap-y-1">
          <OptionBox checked={enableDiarization && planHasSpeakerDetection(plan)} onToggle={onSpeakers}>
            Detect speakers
          </OptionBox>
          <OptionBox checked={autoOpen} onToggle={() => onAutoOpenChange(!autoOpen)}>
            Auto-open
          </OptionBox>
        </div>
      </div>
      <div className="flex min-w-[150px] flex-1 basis-0 flex-col gap-2 @3xl:flex-none @3xl:basis-auto">
        <Popover>
          <PopoverTrigger asChild>
            <button type="button" className="self-start whitespace-nowrap text-sm font-medium underline decoration-dotted underline-offset-4 @3xl:hidden">
              Input Language*
            </button>
          </PopoverTrigger>
          <PopoverContent side="top" align="start" className="w-64 text-xs">
            <p className="mb-1 font-semibold">Language Support</p>
            <p>{LANGUAGE_HINT}</p>
          </PopoverContent>
        </Popover>
        <h3 className="hidden text-sm font-medium @3xl:block">Input Language</h3>
        {showHint && <p className={cn('hidden text-xs text-muted-foreground @3xl:block')}>{LANGUAGE_HINT}</p>}
        <LanguageSelect
          value={transcriptionLanguage}
          onLanguageChange={setTranscriptionLanguage}
          isHeron={plan === 'heron'}
          menuPlacement="bottom"
          className="w-[135px] max-w-full min-[1338px]:w-[160px]"
        />
      </div>
      <SpeakersPaywallDialog
        isOpen={paywallPlan !== null}
        userPlan={paywallPlan ?? 'plover'}
        onClose={() => setPaywallPlan(null)}
      />
    </div>
  );
}

export interface CaptureLayoutProps {
  /** The view's own capture area: the recorder's panel or the drop area. */
  capture: ReactNode;
  /** The options row. */
  options: ReactNode;
  className?: string;
}

/** In a wide card the options take the left column (45 %) beside the capture area; in a narrow one, below it. */
export function CaptureLayout({ capture, options, className }: CaptureLayoutProps) {
  return (
    <div className={cn('flex h-full flex-col gap-4 @3xl:flex-row', className)}>
      <div className="order-2 min-w-0 @3xl:order-1 @3xl:w-[45%]">{options}</div>
      <div className="order-1 min-h-0 min-w-0 flex-1 @3xl:order-2 @3xl:w-[55%] @3xl:flex-none">{capture}</div>
    </div>
  );
}
