// The views that take the editor's place for transcripts too long to edit: the timed segments with their
// speakers, or the transcript text in speaker blocks. Everything is rendered as text, never as markup.
import { useMemo, type CSSProperties } from 'react';

import { ScrollArea } from '../../shell/kit/scroll-area';
import { assignSpeakerColors } from '../text/colors';
import { formatHms, TIMESTAMP_AT_LINE_START } from '../text/format';
import { mergeShortSegments, shiftTrailingShortWords, type TranscriptSegment } from '../text/segments';

// The browser lays out and paints only the paragraphs on screen, keeping a line's height for the others.
const OFF_SCREEN_SKIPPED: CSSProperties = { contentVisibility: 'auto', containIntrinsicSize: '0 1.5em' };

export function SpeakerChip({ name, colorClass }: { name: string; colorClass: string }) {
  return <span className={`inline-block rounded px-1.5 py-0.5 -mx-1.5 text-sm font-semibold ${colorClass}`}>{name}:</span>;
}

const TEXT_SPEAKER_BLOCK = /^([^\n]{1,40}):\n([\s\S]*)$/;

type TextBlock = { kind: 'speaker'; name: string; rest: string } | { kind: 'text'; block: string };

export function ReadOnlyTextView({ text }: { text: string }) {
  const blocks = useMemo(() => {
    const parts = text.split('\n\n').filter((block) => block !== '');
    const parsed = parts.map((block): TextBlock => {
      const speaker = TEXT_SPEAKER_BLOCK.exec(block);
      return speaker ? { kind: 'speaker', name: (speaker[1] as string).trim(), rest: speaker[2] as string } : { kind: 'text', block };
    });
    const colors = assignSpeakerColors(parsed.flatMap((part) => (part.kind === 'speaker' ? [part.name] : [])));
    return { parsed, colors };
  }, [text]);

  return (
    <>
      {blocks.parsed.map((part, index) =>
        part.kind === 'speaker' ? (
          <div key={index} className={index === 0 ? 'mb-1' : 'mt-4 mb-1'}>
            <SpeakerChip name={part.name} colorClass={blocks.colors.get(part.name) ?? ''} />
            {part.rest.trim() !== '' && (
              <p className="mt-1" style={OFF_SCREEN_SKIPPED}>
                {part.rest}
              </p>
            )}
          </div>
        ) : (
          <p key={index} className="mb-3" style={OFF_SCREEN_SKIPPED}>
            {part.block}
          </p>
        ),
      )}
    </>
  );
}

const speakerOf = (segment: TranscriptSegment) => (segment.speaker === undefined || segment.speaker === null ? null : segment.speaker);
const labelOf = (speaker: number | null) => `Speaker ${(speaker ?? 0) + 1}`;

export function ReadOnlySegmentView({ segments }: { segments: TranscriptSegment[] }) {
  const rows = useMemo(() => {
    const withSpeakers = segments.some((segment) => speakerOf(segment) !== null);
    let previous: number | null = null;
    const shown = segments.map((segment) => {
      const speaker = speakerOf(segment);
      const label = withSpeakers && speaker !== previous ? labelOf(speaker) : null;
      previous = speaker;
      return { segment, label };
    });
    const colors = assignSpeakerColors(shown.flatMap((row) => (row.label ? [row.label] : [])));
    return { shown, colors };
  }, [segments]);

  return (
    <>
      {rows.shown.map(({ segment, label }, index) => (
        <div key={index}>
          {label && (
            <div className={index === 0 ? 'mb-1' : 'mt-4 mb-1'}>
              <SpeakerChip name={label} colorClass={rows.colors.get(label) ?? ''} />
            </div>
          )}
          <p className="mb-1" style={OFF_SCREEN_SKIPPED}>
            <span className="mr-2 rounded bg-muted px-1 font-mono text-xs text-muted-foreground">[{formatHms(Number(segment.start) || 0)}]</span>
            {String(segment.text ?? '')}
          </p>
        </div>
      ))}
    </>
  );
}

function segmentList(value: unknown): TranscriptSegment[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is TranscriptSegment => typeof item === 'object' && item !== null);
}

export interface ReadOnlyTranscriptProps {
  transcriptText: string;
  /** The transcript's raw_transcript_with_timestamps. */
  segments: unknown;
}

/** The timed segments when the text is timed too, else the text; tidied once for each segments list. */
export function ReadOnlyTranscript({ transcriptText, segments }: ReadOnlyTranscriptProps) {
  const list = useMemo(() => segmentList(segments), [segments]);
  const segmentMode = list.length > 0 && TIMESTAMP_AT_LINE_START.test(transcriptText.trim());
  const tidied = useMemo(() => (segmentMode ? mergeShortSegments(shiftTrailingShortWords(list)) : []), [list, segmentMode]);

  return (
    <div className="flex h-full min-h-0 flex-col" data-view="read-only-transcript">
      <div className="px-4 pt-3 pb-2 text-xs text-muted-foreground">Read-only view: file is too long for editing</div>
      <ScrollArea className="min-h-0 flex-1">
        <div className="px-4 pb-4 text-sm leading-relaxed text-foreground">
          {segmentMode ? <ReadOnlySegmentView segments={tidied} /> : <ReadOnlyTextView text={transcriptText} />}
        </div>
      </ScrollArea>
    </div>
  );
}
