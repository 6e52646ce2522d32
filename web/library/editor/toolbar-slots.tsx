// The transcript toolbar's translation, versions and share controls, as the editor hosts them. Translation,
// the versions of a transcript and sharing are features of their own; until they are part of the program
// these controls stand in their places, disabled.
import { ArrowUpRight } from 'lucide-react';

import type { SelectedTranscript } from '../../shell/store';
import { Button } from '../../shell/kit/button';
import { cn } from '../../shell/kit/cn';

export interface TranslateControlsProps {
  transcript: SelectedTranscript | null;
  usable: boolean;
  translating: boolean;
  /** Saves the editor's text before the translation starts (the saving flag is on meanwhile). */
  saveBeforeTranslation(): Promise<void>;
}

export function TranslateControls({ transcript }: TranslateControlsProps) {
  return (
    <div className="flex w-full items-center gap-2 @[610px]:w-auto">
      <span className={cn('shrink-0 text-xs', !transcript && 'opacity-50')}>Translate to</span>
      <Button variant="outline" size="sm" disabled className="h-8 flex-1 justify-start text-xs text-muted-foreground @[610px]:w-[124px] @[610px]:flex-none">
        Language
      </Button>
      <Button variant="outline" size="sm" disabled className="h-8 flex-1 text-xs @[610px]:flex-none">
        Translate
      </Button>
    </div>
  );
}

export interface VersionsSelectProps {
  transcript: SelectedTranscript | null;
  usable: boolean;
}

export function VersionsSelect(_props: VersionsSelectProps) {
  return <div data-slot="versions" />;
}

export interface ShareControlProps {
  transcript: SelectedTranscript | null;
  usable: boolean;
  /** Saves the editor's text and counts the press; the share dialog opens after it. */
  onShare(): Promise<void>;
}

export function ShareControl(_props: ShareControlProps) {
  return (
    <Button size="sm" disabled className="h-5 gap-1 border-0 bg-accent px-3 text-xs text-background md:h-8">
      Share
      <ArrowUpRight className="h-3.5 w-3.5" aria-hidden="true" />
    </Button>
  );
}
