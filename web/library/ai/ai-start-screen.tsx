import { ChevronRight } from 'lucide-react';
import { memo } from 'react';

import { LanguageSelect } from '../../capture/options';
import { Button } from '../../shell/kit/button';
import { Icons } from '../../shell/kit/icons';

export interface AIStartScreenProps {
  aiLanguage: string;
  setAiLanguage: (code: string) => void;
  generateAIFeatures: () => void;
  generating: boolean;
  hasGenerations: boolean;
  setShowResults: (show: boolean) => void;
  loading: boolean;
  isReadOnly: boolean;
}

/** The AI tab before its results: the response language and the Generate button. */
export const AIStartScreen = memo(function AIStartScreen({
  aiLanguage,
  setAiLanguage,
  generateAIFeatures,
  generating,
  hasGenerations,
  setShowResults,
  loading,
  isReadOnly,
}: AIStartScreenProps) {
  const busy = generating || loading;
  return (
    <div className="flex flex-col gap-4 p-4 animate-in fade-in duration-300" data-view="ai-start-screen">
      <div className="flex items-center justify-between gap-2">
        <h2 className="text-lg font-semibold">AI (Summarize &amp; Ask)</h2>
        {hasGenerations && (
          <Button variant="ghost" size="sm" className="gap-1" onClick={() => setShowResults(true)}>
            open
            <ChevronRight className="h-4 w-4" aria-hidden="true" />
          </Button>
        )}
      </div>
      <p className="text-sm text-muted-foreground">Summarize your transcript, find key moments and ask any questions</p>
      <div className="flex flex-col gap-2">
        <span className="text-sm font-medium">AI Response Language:</span>
        <div className="w-[200px]">
          <LanguageSelect
            forTranslation
            menuPlacement="bottom"
            defaultValue={aiLanguage}
            onLanguageChange={setAiLanguage}
            disabled={busy || isReadOnly}
          />
        </div>
      </div>
      <div>
        <Button variant="outline" className="min-w-[120px]" disabled={busy || isReadOnly} onClick={generateAIFeatures}>
          {busy ? <Icons.spinner className="h-4 w-4 animate-spin" aria-label="Working" /> : 'Generate'}
        </Button>
      </div>
    </div>
  );
});
AIStartScreen.displayName = 'AIStartScreen';
