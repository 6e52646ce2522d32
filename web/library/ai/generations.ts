// The AI generations of one transcript as the panel holds them, and the rules by which a result that arrives
// late finds its place: a load, a new summary or an answer lands only in the list of the transcript it was asked
// for, as long as that list is the one shown. What arrives after the user selected another transcript is
// dropped; the service has stored it, and the next load of that transcript shows it.
import type { SelectedTranscript } from '../../shell/store';

export interface KeyMoment {
  /** Seconds from the start of the audio. */
  time: number;
  description: string;
}

export interface ConversationEntry {
  id: string;
  question: string;
  /** Markdown. */
  answer: string;
  created_at: string;
}

export interface AiGeneration {
  id: string;
  /** Markdown with backslash formula delimiters; "" when the job gave none. */
  summary: string;
  key_timestamps: KeyMoment[];
  generated_at: string;
  /** The language the service answered in. */
  language: string;
  conversations: ConversationEntry[];
}

/** The generations on show, and which load of which transcript they came from. */
export interface GenerationsView {
  transcriptId: string | null;
  /** Counts the loads: each change of the selected transcript starts a new one. */
  load: number;
  generations: AiGeneration[];
}

/** Where an action's result belongs: the transcript and the load that were on show when it was asked. */
export interface Ticket {
  transcriptId: string;
  load: number;
}

export const EMPTY_VIEW: GenerationsView = { transcriptId: null, load: 0, generations: [] };

/** A new load begins: the list empties at once. */
export function startLoad(view: GenerationsView, transcriptId: string | null): GenerationsView {
  return { transcriptId, load: view.load + 1, generations: [] };
}

export function ticketOf(view: GenerationsView): Ticket | null {
  return view.transcriptId === null ? null : { transcriptId: view.transcriptId, load: view.load };
}

const belongs = (view: GenerationsView, ticket: Ticket) =>
  view.transcriptId === ticket.transcriptId && view.load === ticket.load;

export function withLoaded(view: GenerationsView, ticket: Ticket, generations: AiGeneration[]): GenerationsView {
  return belongs(view, ticket) ? { ...view, generations } : view;
}

export function withNewGeneration(view: GenerationsView, ticket: Ticket, generation: AiGeneration): GenerationsView {
  if (!belongs(view, ticket) || view.generations.some((listed) => listed.id === generation.id)) return view;
  return { ...view, generations: [...view.generations, generation] };
}

/** The answer joins the conversation of the generation it was asked about. */
export function withAnswer(
  view: GenerationsView,
  ticket: Ticket,
  generationId: string,
  entry: ConversationEntry,
): GenerationsView {
  if (!belongs(view, ticket) || !view.generations.some((listed) => listed.id === generationId)) return view;
  return {
    ...view,
    generations: view.generations.map((generation) =>
      generation.id === generationId
        ? { ...generation, conversations: [...generation.conversations, entry] }
        : generation,
    ),
  };
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function keyMomentOf(value: unknown): KeyMoment {
  const moment = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const time = moment['time'];
  return {
    time: typeof time === 'number' && Number.isFinite(time) ? time : 0,
    description: text(moment['description']),
  };
}

/** A generation of the service's list; missing lists count as empty. */
export function generationOf(value: unknown): AiGeneration {
  const generation = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const list = (field: string) => (Array.isArray(generation[field]) ? (generation[field] as unknown[]) : []);
  return {
    id: text(generation['id']),
    summary: text(generation['summary']),
    key_timestamps: list('key_timestamps').map(keyMomentOf),
    generated_at: text(generation['generated_at']),
    language: text(generation['language']),
    conversations: list('conversations').map((entry) => {
      const fields = (typeof entry === 'object' && entry !== null ? entry : {}) as Record<string, unknown>;
      return {
        id: text(fields['id']),
        question: text(fields['question']),
        answer: text(fields['answer']),
        created_at: text(fields['created_at']),
      };
    }),
  };
}

/** The generation the panel builds from a completed summary job's result. */
export function generationFromJobResult(result: unknown, language: string, now: Date = new Date()): AiGeneration {
  const fields = (typeof result === 'object' && result !== null ? result : {}) as Record<string, unknown>;
  const usage = (typeof fields['usage'] === 'object' && fields['usage'] !== null ? fields['usage'] : {}) as Record<
    string,
    unknown
  >;
  const id = fields['generation_id'];
  return {
    id: typeof id === 'string' && id ? id : crypto.randomUUID(),
    summary: text(usage['summary']),
    key_timestamps: Array.isArray(usage['timestamps']) ? usage['timestamps'].map(keyMomentOf) : [],
    generated_at: now.toISOString(),
    language,
    conversations: [],
  };
}

const FAILED_TEXT = '[Transcription failed]';

/** True for a transcript the AI cannot work on: none, no text, or a failed transcription. */
export function isFailedTranscript(transcript: SelectedTranscript | null | undefined): boolean {
  const transcriptText = transcript?.transcript_text;
  if (!transcript || !transcriptText) return true;
  if (transcript.isFailed === true || transcript.status === 'failed') return true;
  return (
    transcriptText === FAILED_TEXT ||
    transcriptText.startsWith('Our AI model could not recognize') ||
    transcriptText.startsWith('<h2')
  );
}
