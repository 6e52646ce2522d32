// One generation in the results view: its divider, the summary, the key moments and the conversation. AI texts
// render through the markdown module, loaded on demand; until it is there they show raw, line breaks kept.
import { Check, Clock, Copy, FileText, MessageSquare, Play, Sparkles } from 'lucide-react';
import { lazy, memo, Suspense } from 'react';

import { Button } from '../../shell/kit/button';
import type { PlayerControls } from '../../shell/store';
import { formatClockTime } from '../text/format';
import { getLanguageName } from '../text/language-names';
import type { AiGeneration, KeyMoment } from './generations';

// An AI text's box is laid out and painted on its own: the panel keeps every answer's markup, and formulas make
// much of it, which a keystroke in the question box otherwise painted and hit-tested all over again.
const TEXT_BOX = 'rounded-lg bg-background/40 [contain:content]';

const AIMarkdown = lazy(() => import('./ai-markdown').then((module) => ({ default: module.AIMarkdown })));

function CopyButton({ copied, onCopy, label }: { copied: boolean; onCopy: () => void; label: string }) {
  return (
    <Button variant="ghost" size="icon" className="h-7 w-7 shrink-0" aria-label={label} onClick={onCopy}>
      {copied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
    </Button>
  );
}

function KeyMomentRow({ moment, player }: { moment: KeyMoment; player: PlayerControls | null }) {
  const seek = () => {
    if (!player) return;
    player.seekTo(moment.time);
    player.play();
  };
  return (
    <li>
      <button
        type="button"
        className="group flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-border"
        onClick={seek}
      >
        <Play className="mt-0.5 h-3.5 w-3.5 shrink-0 opacity-0 group-hover:opacity-100" aria-hidden="true" />
        <span className="shrink-0 font-mono text-xs leading-5 text-muted-foreground">{formatClockTime(moment.time)}</span>
        <span>{moment.description || 'No description'}</span>
      </button>
    </li>
  );
}

export interface GenerationBlockProps {
  generation: AiGeneration;
  /** The position in the list, from 0. */
  index: number;
  player: PlayerControls | null;
  summaryCopied: boolean;
  copiedAnswers: ReadonlySet<string>;
  onCopySummary: (index: number, text: string) => void;
  onCopyAnswer: (entryId: string, text: string) => void;
  /** Called when an answer, shown raw while its formulas were rendered, shows formatted. */
  onAnswerFormatted: (entryId: string) => void;
}

/** Renders again only for props of its own: not for what the panel around it holds, the question typed, say. */
export const GenerationBlock = memo(function GenerationBlock({
  generation,
  index,
  player,
  summaryCopied,
  copiedAnswers,
  onCopySummary,
  onCopyAnswer,
  onAnswerFormatted,
}: GenerationBlockProps) {
  return (
    <section className="flex flex-col gap-3" data-generation-index={index}>
      {index > 0 && (
        <div className="flex items-center gap-2 pt-2 text-xs text-muted-foreground" role="separator">
          <span className="h-px flex-1 bg-border" />
          <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
          <span>
            {`Generation ${index + 1}`}
            {generation.language ? ` • ${getLanguageName(generation.language)}` : ''}
          </span>
          <span className="h-px flex-1 bg-border" />
        </div>
      )}

      <div className={`${TEXT_BOX} p-3`} data-card="summary">
        <div className="mb-2 flex items-center gap-2">
          <FileText className="h-4 w-4" aria-hidden="true" />
          <h3 className="flex-1 text-sm font-semibold">Summary</h3>
          <CopyButton copied={summaryCopied} label="Copy summary" onCopy={() => onCopySummary(index, generation.summary)} />
        </div>
        <Suspense fallback={<p className="whitespace-pre-wrap text-sm">{generation.summary}</p>}>
          <AIMarkdown text={generation.summary} className="text-sm" />
        </Suspense>
      </div>

      {generation.key_timestamps.length > 0 && (
        <div className="rounded-lg bg-background/40 p-3" data-card="key-moments">
          <div className="mb-2 flex items-center gap-2">
            <Clock className="h-4 w-4" aria-hidden="true" />
            <h3 className="text-sm font-semibold">Key Moments</h3>
          </div>
          <ul className="flex flex-col">
            {generation.key_timestamps.map((moment, position) => (
              <KeyMomentRow key={position} moment={moment} player={player} />
            ))}
          </ul>
        </div>
      )}

      {generation.conversations.length > 0 && (
        <div className="flex flex-col gap-3" data-card="conversation">
          <div className="flex items-center gap-2">
            <MessageSquare className="h-4 w-4" aria-hidden="true" />
            <h3 className="text-sm font-semibold">Questions &amp; Answers</h3>
          </div>
          {generation.conversations.map((entry) => (
            <div key={entry.id} className="flex flex-col gap-2">
              <div className="max-w-[85%] self-end whitespace-pre-wrap rounded-lg bg-primary/20 px-3 py-2 text-sm" data-bubble="question">
                {entry.question}
              </div>
              <div className="flex max-w-[85%] items-start gap-1 self-start" data-bubble="answer">
                <div className={`min-w-0 ${TEXT_BOX} px-3 py-2 text-sm`}>
                  <Suspense fallback={<div className="whitespace-pre-wrap">{entry.answer}</div>}>
                    <AIMarkdown text={entry.answer} onFormatted={() => onAnswerFormatted(entry.id)} />
                  </Suspense>
                </div>
                <CopyButton copied={copiedAnswers.has(entry.id)} label="Copy answer" onCopy={() => onCopyAnswer(entry.id, entry.answer)} />
              </div>
            </div>
          ))}
        </div>
      )}
    </section>
  );
});
