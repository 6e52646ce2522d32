// The editor toolbar's translation controls: the target language, the Translate button, and the questions and
// the paywall that a translation may open.
import { useMemo, useRef, useState } from 'react';

import { LanguageSelect } from '../../capture/options';
import { planOf, useBalance, type Balance } from '../../shell/account/balance';
import { LimitReachedDialog } from '../../shell/account/paywall';
import { warnIfBalanceLow } from '../../shell/account/warnings';
import { Button } from '../../shell/kit/button';
import { cn } from '../../shell/kit/cn';
import { Icons } from '../../shell/kit/icons';
import { reportFeatureError } from '../../shell/reporting';
import { analytics } from '../../shell/reporting/analytics';
import { apiFetch } from '../../shell/session';
import { useTranscriptStore, type SelectedTranscript } from '../../shell/store';
import { useToast } from '../../shell/toast';
import { isLargeTranscript } from '../editor/transcript-state';
import { getLanguageName } from '../text/language-names';
import { RetranslateConfirmDialog, SameLanguageConfirmDialog } from './confirm-dialogs';
import { translateTranscript, type TranslateServices } from './translate';

export interface TranslateControlsProps {
  transcript: SelectedTranscript | null;
  /** The editor holds a transcript that can be translated. */
  usable: boolean;
  /** The selected transcript's translation is running. */
  translating: boolean;
  /** Saves the editor's text before the translation starts (the saving flag is on meanwhile). */
  saveBeforeTranslation(): Promise<void>;
}

export function TranslateControls({ transcript, usable, translating, saveBeforeTranslation }: TranslateControlsProps) {
  const { balance, refreshBalance } = useBalance();
  const { toast } = useToast();
  const [target, setTarget] = useState('');
  const [retranslateOpen, setRetranslateOpen] = useState(false);
  const [sameLanguageOpen, setSameLanguageOpen] = useState(false);
  const [limitOpen, setLimitOpen] = useState(false);
  const [insufficient, setInsufficient] = useState(false);
  const rememberedForce = useRef(false);

  // The routine reads what holds when it runs, which may be long after this render.
  const latest = useRef({ balance, refreshBalance, saveBeforeTranslation, target });
  latest.current = { balance, refreshBalance, saveBeforeTranslation, target };

  const services = useMemo<TranslateServices>(
    () => ({
      selected: () => useTranscriptStore.getState().selectedTranscript,
      select: (chosen) => useTranscriptStore.getState().setSelectedTranscript(chosen),
      addTranslatingId: (id) => useTranscriptStore.getState().addTranslatingId(id),
      removeTranslatingId: (id) => useTranscriptStore.getState().removeTranslatingId(id),
      balance: () => latest.current.balance,
      warnLowCredits: (before) =>
        warnIfBalanceLow('ai', { balance: before as Balance | null, refreshBalance: latest.current.refreshBalance }),
      isLarge: (chosen) => isLargeTranscript(chosen),
      saveBeforeTranslation: () => latest.current.saveBeforeTranslation(),
      toast,
      capture: (event) => analytics.capture(event),
      reportFeatureError,
      request: apiFetch,
      askSameLanguage: (force) => {
        rememberedForce.current = force;
        setSameLanguageOpen(true);
      },
      askRetranslate: () => setRetranslateOpen(true),
      openLimitDialog: (notEnough) => {
        setInsufficient(notEnough);
        setLimitOpen(true);
      },
    }),
    [toast],
  );

  const translate = (force: boolean, sameLanguageConfirmed: boolean) =>
    void translateTranscript(services, { editorReady: true, targetLanguage: latest.current.target, force, sameLanguageConfirmed });

  return (
    <div className="flex w-full items-center gap-2 @[610px]:w-auto" data-slot="translate">
      <span className={cn('shrink-0 text-xs text-muted-foreground', !transcript && 'opacity-50')}>Translate to</span>
      <div className="min-w-0 flex-1 @[610px]:w-[124px] @[610px]:flex-none">
        <LanguageSelect
          forTranslation
          placeholder="Language"
          defaultValue=""
          disabled={!usable}
          onLanguageChange={setTarget}
        />
      </div>
      <Button
        variant="outline"
        size="sm"
        // While translating the button stays at full strength; only its label is dimmed.
        className={cn('h-8 flex-1 gap-1.5 text-xs @[610px]:flex-none', translating && 'disabled:opacity-100')}
        disabled={!usable || translating}
        onClick={() => translate(false, false)}
      >
        {translating && <Icons.spinner className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />}
        <span className={cn(translating && 'opacity-50')}>Translate</span>
      </Button>

      <RetranslateConfirmDialog isOpen={retranslateOpen} onClose={() => setRetranslateOpen(false)} onConfirm={() => translate(true, false)} />
      <SameLanguageConfirmDialog
        isOpen={sameLanguageOpen}
        onClose={() => setSameLanguageOpen(false)}
        onConfirm={() => translate(rememberedForce.current, true)}
        languageName={getLanguageName(target)}
      />
      <LimitReachedDialog
        isOpen={limitOpen}
        onClose={() => {
          setLimitOpen(false);
          setInsufficient(false);
        }}
        limitType="ai_credits"
        userPlan={planOf(balance)}
        isInsufficient={insufficient}
      />
    </div>
  );
}
