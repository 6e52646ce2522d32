// The "AI (Summarize & Ask)" tab: the selected transcript's AI generations, a new summary with key moments in a
// chosen language, and questions about the latest one. The tab is mounted only while shown: leaving it drops
// this state, and an action still running then goes on without showing its result.
import 'katex/dist/katex.min.css';

import { ChevronLeft, ScanText, Send, Sparkles } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';

import { useBalance, planOf } from '../../shell/account/balance';
import { LimitReachedDialog } from '../../shell/account/paywall';
import { warnIfBalanceLow } from '../../shell/account/warnings';
import { Button } from '../../shell/kit/button';
import { Icons } from '../../shell/kit/icons';
import { Input } from '../../shell/kit/input';
import { ScrollArea } from '../../shell/kit/scroll-area';
import { Skeleton } from '../../shell/kit/skeleton';
import { reportFeatureError } from '../../shell/reporting';
import { analytics } from '../../shell/reporting/analytics';
import { useAuthStatus } from '../../shell/session';
import { useTranscriptStore } from '../../shell/store';
import { useToast } from '../../shell/toast';
import { askQuestion, createSummary, loadGenerations, TOO_SHORT } from './ai-requests';
import { AIStartScreen } from './ai-start-screen';
import { GenerationBlock } from './generation-block';
import {
  EMPTY_VIEW,
  isFailedTranscript,
  startLoad,
  ticketOf,
  withAnswer,
  withLoaded,
  withNewGeneration,
  type GenerationsView,
  type Ticket,
} from './generations';
import { normalizeMathDelimiters } from './math-delimiters';

export const COPIED_MARK_MS = 2000;
const SCROLL_DELAY_MS = 100;
const INSUFFICIENT_CREDITS = 'Insufficient AI credits';

/** The scrolling element of the results' scroll area. */
const viewportIn = (results: HTMLElement | null) => results?.querySelector<HTMLElement>('[data-radix-scroll-area-viewport]') ?? null;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : '');

function Placeholder() {
  const block = 'bg-muted-foreground/10';
  return (
    <div className="flex flex-col gap-4 p-4" data-view="ai-placeholder" aria-busy="true">
      <Skeleton className={`h-7 w-2/3 ${block}`} />
      <Skeleton className={`h-4 w-full ${block}`} />
      <Skeleton className={`h-4 w-5/6 ${block}`} />
      <Skeleton className={`h-4 w-40 ${block}`} />
      <Skeleton className={`h-8 w-[200px] ${block}`} />
      <Skeleton className={`h-10 w-[120px] ${block}`} />
    </div>
  );
}

function NothingSelected() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center" data-view="ai-empty">
      <ScanText className="h-10 w-10 text-muted-foreground" aria-hidden="true" />
      <h2 className="text-base font-semibold">No transcript selected</h2>
      <p className="text-sm text-muted-foreground">Select a transcript from the list to view AI-powered insights</p>
    </div>
  );
}

/** Marks that show for two seconds, one per key. */
function useCopiedMarks<K>(): [ReadonlySet<K>, (key: K) => void] {
  const [marks, setMarks] = useState<ReadonlySet<K>>(new Set());
  const timers = useRef(new Map<K, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const running = timers.current;
    return () => running.forEach((timer) => clearTimeout(timer));
  }, []);
  const mark = useCallback((key: K) => {
    setMarks((current) => new Set(current).add(key));
    clearTimeout(timers.current.get(key));
    timers.current.set(
      key,
      setTimeout(() => {
        timers.current.delete(key);
        setMarks((current) => {
          const next = new Set(current);
          next.delete(key);
          return next;
        });
      }, COPIED_MARK_MS),
    );
  }, []);
  return [marks, mark];
}

export function AIFeaturesPanel() {
  const selectedTranscript = useTranscriptStore((state) => state.selectedTranscript);
  const playerControls = useTranscriptStore((state) => state.playerControls);
  const { status } = useAuthStatus();
  const { balance, loading: balanceLoading, refreshBalance } = useBalance();
  const { toast } = useToast();

  const [view, setView] = useState<GenerationsView>(EMPTY_VIEW);
  const [loading, setLoading] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [questionText, setQuestionText] = useState('');
  const [asking, setAsking] = useState(false);
  const [aiLanguage, setAiLanguage] = useState('en');
  const [showResults, setShowResults] = useState(true);
  const [showLimitDialog, setShowLimitDialog] = useState(false);
  const [isInsufficient, setIsInsufficient] = useState(false);
  const [copiedSummaries, markSummary] = useCopiedMarks<number>();
  const [copiedAnswers, markAnswer] = useCopiedMarks<string>();

  // What the actions read when they start or end, which may be after several renders.
  const current = useRef(view);
  const latest = useRef({ balance, refreshBalance, aiLanguage });
  latest.current = { balance, refreshBalance, aiLanguage };
  const askingNow = useRef(false);
  const results = useRef<HTMLDivElement>(null);
  /** The answer last scrolled to its end, until it shows formatted. */
  const endOfAnswer = useRef<string | null>(null);
  const update = useCallback((change: (view: GenerationsView) => GenerationsView) => {
    current.current = change(current.current);
    setView(current.current);
  }, []);
  const belongs = (ticket: Ticket) => {
    const now = ticketOf(current.current);
    return now?.transcriptId === ticket.transcriptId && now.load === ticket.load;
  };

  const selectedId = selectedTranscript?.id ?? null;
  useEffect(() => {
    update((view) => startLoad(view, selectedId));
    const ticket = ticketOf(current.current);
    if (!ticket) {
      setLoading(false);
      return;
    }
    setLoading(true);
    void loadGenerations(ticket.transcriptId).then((list) => {
      if (!belongs(ticket)) return;
      update((view) => withLoaded(view, ticket, list));
      if (list.length > 0) setShowResults(true);
      setLoading(false);
    });
  }, [selectedId, update]);

  // Questions follow the language of the latest generation, until the user picks another one.
  const generations = view.generations;
  useEffect(() => {
    const language = generations[generations.length - 1]?.language;
    if (language && language !== latest.current.aiLanguage) setAiLanguage(language);
  }, [generations]);

  const openLimit = (insufficient: boolean) => {
    setIsInsufficient(insufficient);
    setShowLimitDialog(true);
  };

  const fail = (feature: 'summarize' | 'chat', error: unknown, ticket: Ticket, language: string) => {
    const message = messageOf(error);
    if (message.includes(INSUFFICIENT_CREDITS)) {
      openLimit(true);
      return;
    }
    reportFeatureError(feature, error, { transcript_id: ticket.transcriptId, language });
    if (feature === 'summarize') {
      toast({ title: 'AI generation failed', description: message || 'Could not generate AI insights. Please try again.', variant: 'destructive' });
    } else {
      toast({ title: 'Question failed', description: message || 'Could not get an answer. Please try again.', variant: 'destructive' });
    }
  };

  const outOfCredits = () => {
    const before = latest.current.balance;
    return before !== null && (before.ai_credits_remaining ?? 0) <= 0;
  };

  const generateAIFeatures = useCallback(async () => {
    const ticket = ticketOf(current.current);
    if (!ticket) return;
    analytics.capture('ai_generate_clicked');
    if (outOfCredits()) {
      openLimit(false);
      return;
    }
    const { balance: before, refreshBalance: refresh, aiLanguage: language } = latest.current;
    setGenerating(true);
    try {
      const made = await createSummary(ticket.transcriptId, language);
      if (made === TOO_SHORT) {
        toast({ title: 'The transcript is too short', description: "It won't be summarized" });
        return;
      }
      // A summary asked for another transcript, or before the list was loaded anew, is the next load's to show.
      if (belongs(ticket)) {
        update((view) => withNewGeneration(view, ticket, made));
        setShowResults(true);
        setTimeout(() => {
          const blocks = results.current?.querySelectorAll('[data-generation-index]');
          blocks?.[blocks.length - 1]?.scrollIntoView({ behavior: 'smooth', block: 'start' });
        }, SCROLL_DELAY_MS);
      }
      await warnIfBalanceLow('ai', { balance: before, refreshBalance: refresh });
    } catch (error) {
      fail('summarize', error, ticket, language);
    } finally {
      setGenerating(false);
    }
  }, [toast, update]);

  const askAboutLatest = async () => {
    const question = questionText.trim();
    const ticket = ticketOf(current.current);
    const latestGeneration = current.current.generations[current.current.generations.length - 1];
    if (!question || !ticket || askingNow.current || !latestGeneration) return;
    if (outOfCredits()) {
      openLimit(false);
      return;
    }
    const { balance: before, refreshBalance: refresh, aiLanguage: language } = latest.current;
    askingNow.current = true;
    setAsking(true);
    try {
      const entry = await askQuestion({ transcriptId: ticket.transcriptId, generationId: latestGeneration.id, question, language });
      if (belongs(ticket)) {
        update((view) => withAnswer(view, ticket, latestGeneration.id, entry));
        setTimeout(() => {
          const viewport = viewportIn(results.current);
          if (!viewport) return;
          viewport.scrollTop = viewport.scrollHeight;
          endOfAnswer.current = entry.id;
        }, SCROLL_DELAY_MS);
      }
      await warnIfBalanceLow('ai', { balance: before, refreshBalance: refresh });
      setQuestionText('');
    } catch (error) {
      fail('chat', error, ticket, language);
    } finally {
      askingNow.current = false;
      setAsking(false);
    }
  };

  const copy = (text: string) => {
    navigator.clipboard?.writeText(normalizeMathDelimiters(text)).catch(() => {});
  };
  const onCopySummary = useCallback(
    (index: number, text: string) => {
      copy(text);
      markSummary(index);
    },
    [markSummary],
  );
  // An answer shows raw until its formulas are rendered, and formatted its height changes, which moves the view:
  // when that comes after the scroll to its end, the view goes to its end again.
  const onAnswerFormatted = useCallback((entryId: string) => {
    const viewport = viewportIn(results.current);
    if (endOfAnswer.current !== entryId || !viewport) return;
    endOfAnswer.current = null;
    viewport.scrollTop = viewport.scrollHeight;
  }, []);

  const onCopyAnswer = useCallback(
    (id: string, text: string) => {
      copy(text);
      markAnswer(id);
    },
    [markAnswer],
  );

  const isReadOnly = isFailedTranscript(selectedTranscript);
  const hasGenerations = generations.length > 0;
  // Only until the first balance load has ended: a balance that could not be loaded leaves the credit checks
  // to the service, and the panel works without it.
  const waiting = status === 'loading' || balanceLoading;

  if (waiting) return <Placeholder />;
  if (!selectedTranscript) return <NothingSelected />;
  if (loading && hasGenerations) return <Placeholder />;

  const limitDialog = (
    <LimitReachedDialog
      isOpen={showLimitDialog}
      onClose={() => {
        setShowLimitDialog(false);
        setIsInsufficient(false);
      }}
      limitType="ai_credits"
      userPlan={planOf(balance)}
      isInsufficient={isInsufficient}
    />
  );

  if (!hasGenerations || !showResults) {
    return (
      <>
        <AIStartScreen
          aiLanguage={aiLanguage}
          setAiLanguage={setAiLanguage}
          generateAIFeatures={() => void generateAIFeatures()}
          generating={generating}
          hasGenerations={hasGenerations}
          setShowResults={setShowResults}
          loading={loading}
          isReadOnly={isReadOnly}
        />
        {limitDialog}
      </>
    );
  }

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter' || isReadOnly) return;
    event.preventDefault();
    void askAboutLatest();
  };
  const blank = questionText.trim() === '';

  return (
    <>
      <div className="flex h-full min-h-0 flex-col gap-3 p-2" data-view="ai-results" ref={results}>
        <div className="flex items-center gap-2">
          <Sparkles className="h-4 w-4" aria-hidden="true" />
          <h2 className="flex-1 text-sm font-semibold">Generation</h2>
          <Button variant="ghost" size="sm" className="gap-1" onClick={() => setShowResults(false)}>
            <ChevronLeft className="h-4 w-4" aria-hidden="true" />
            return
          </Button>
        </div>
        <ScrollArea className="min-h-0 flex-1">
          <div className="flex flex-col gap-4 pr-3">
            {generations.map((generation, index) => (
              <GenerationBlock
                key={generation.id || index}
                generation={generation}
                index={index}
                player={playerControls}
                summaryCopied={copiedSummaries.has(index)}
                copiedAnswers={copiedAnswers}
                onCopySummary={onCopySummary}
                onCopyAnswer={onCopyAnswer}
                onAnswerFormatted={onAnswerFormatted}
              />
            ))}
          </div>
        </ScrollArea>
        {/* Of a fixed size and laid out on its own: a character typed then lays out this row alone, not the page
            from its root with every answer shown above, which took a keystroke hundreds of milliseconds. */}
        <div className="flex h-10 shrink-0 items-center gap-2 [contain:size_layout_style]">
          <Input
            value={questionText}
            placeholder="Ask a question about the transcript..."
            aria-label="Question"
            disabled={asking || isReadOnly}
            onChange={(event) => setQuestionText(event.target.value)}
            onKeyDown={onKeyDown}
          />
          <Button
            variant="outline"
            size="icon"
            className="h-10 w-10 shrink-0"
            aria-label="Send question"
            disabled={blank || asking || isReadOnly}
            onClick={() => void askAboutLatest()}
          >
            {asking ? <Icons.spinner className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Send className="h-4 w-4" aria-hidden="true" />}
          </Button>
        </div>
      </div>
      {limitDialog}
    </>
  );
}
