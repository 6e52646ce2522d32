// Translating the selected transcript: the checks, the request with its three answers, the wait for the job, and
// what happens to the finished translation. The editor hosts the controls and the dialogs; this is the routine.
import type { ToastOptions } from '../../shell/toast';
import type { SelectedTranscript } from '../../shell/store';
import { pollAiJobStatus, type AiJobStatus } from '../ai/poll-ai-job';
import { fetchTranscriptRecord, selectedFromRecord } from './transcript-records';

/** The names the "Translation ready" notice uses; any other code is shown as it is. */
export const TRANSLATION_READY_NAMES: Readonly<Record<string, string>> = {
  en: 'English',
  ru: 'Russian',
  es: 'Spanish',
  fr: 'French',
  de: 'German',
  zh: 'Chinese',
  ja: 'Japanese',
  ko: 'Korean',
  pt: 'Portuguese',
  ar: 'Arabic',
  hi: 'Hindi',
  it: 'Italian',
};

export function translationReadyName(code: string): string {
  return Object.hasOwn(TRANSLATION_READY_NAMES, code) ? (TRANSLATION_READY_NAMES[code] as string) : code;
}

export const INSUFFICIENT_CREDITS = 'Insufficient AI credits';

/** The part of the balance the routine reads. */
export interface CreditBalance {
  ai_credits_remaining?: number;
  [field: string]: unknown;
}

/** What the routine needs of the editor, the store, the account and the reporting. */
export interface TranslateServices {
  /** The store's selected transcript at the moment of the call. */
  selected(): SelectedTranscript | null;
  select(transcript: SelectedTranscript): void;
  addTranslatingId(id: string): void;
  removeTranslatingId(id: string): void;
  /** The balance the editor holds now; null while none has loaded. */
  balance(): CreditBalance | null;
  /** Reloads the balance and warns once when the credits, as they were before, have crossed a threshold. */
  warnLowCredits(before: CreditBalance | null): Promise<void>;
  /** True for a transcript too long for the editor: its text is not saved first. */
  isLarge(transcript: SelectedTranscript): boolean;
  /** The editor's silent save of its current text, with its saving flag on meanwhile. */
  saveBeforeTranslation(): Promise<void>;
  toast(options: ToastOptions): void;
  capture(event: string): void;
  reportFeatureError(feature: string, error: unknown, extra: Record<string, unknown>): void;
  pollAiJobStatus?: (jobId: string) => Promise<AiJobStatus>;
  request(path: string, init: RequestInit): Promise<Response>;
  /** The dialogs: the same-language question (with the call's force flag), the re-translate question, the paywall. */
  askSameLanguage(force: boolean): void;
  askRetranslate(): void;
  openLimitDialog(insufficient: boolean): void;
}

export interface TranslateCall {
  /** Whether the editor is there to hold the transcript. */
  editorReady: boolean;
  targetLanguage: string;
  force?: boolean;
  sameLanguageConfirmed?: boolean;
}

interface TranslateAnswer {
  needs_confirmation?: unknown;
  already_exists?: unknown;
  transcript_id?: unknown;
  job_id?: unknown;
  error?: unknown;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

/** Runs one translation call to its end; every outcome is shown through the services, nothing is thrown. */
export async function translateTranscript(services: TranslateServices, call: TranslateCall): Promise<void> {
  const { editorReady, targetLanguage, force = false, sameLanguageConfirmed = false } = call;
  const source = services.selected();
  if (!editorReady || !source) {
    services.toast({ title: 'No transcript', description: 'Please select a transcript first', variant: 'destructive' });
    return;
  }
  if (!targetLanguage) {
    services.toast({ title: 'No language selected', description: 'Please select a target language', variant: 'destructive' });
    return;
  }
  const balanceAtStart = services.balance();
  if (balanceAtStart && (balanceAtStart.ai_credits_remaining ?? 0) <= 0) {
    services.openLimitDialog(false);
    return;
  }
  services.capture('translate_clicked');

  if (!services.isLarge(source)) {
    try {
      await services.saveBeforeTranslation();
    } catch (error) {
      // The silent save logs its own failures; the service translates the text it has.
      console.error('[translate] saving before the translation failed:', error);
    }
  }

  const sourceId = source.id;
  services.addTranslatingId(sourceId);
  try {
    const body: Record<string, unknown> = {
      transcript_id: sourceId,
      target_language: targetLanguage,
      source_language: source.language ?? null,
    };
    if (force) body['force'] = true;
    if (sameLanguageConfirmed) body['same_language_confirmed'] = true;
    const response = await services.request('/api/translate-job', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    const answer = ((await response.json()) ?? {}) as TranslateAnswer;
    if (!response.ok) throw new Error(typeof answer.error === 'string' && answer.error ? answer.error : 'Translation failed');

    let translationId: string | null = null;
    if (answer.needs_confirmation === true) {
      services.askSameLanguage(force);
      return;
    }
    if (answer.already_exists === true && typeof answer.transcript_id === 'string') {
      if (!force) {
        services.askRetranslate();
        return;
      }
      translationId = answer.transcript_id;
    } else if (typeof answer.job_id === 'string' && answer.job_id) {
      const job = await (services.pollAiJobStatus ?? pollAiJobStatus)(answer.job_id);
      if (job.status === 'failed') throw new Error(typeof job.error === 'string' && job.error ? job.error : 'Translation failed');
      const made = job.result?.['transcript_id'];
      translationId = typeof made === 'string' && made ? made : null;
    } else {
      throw new Error('Translation failed: invalid server response');
    }

    if (translationId) await showTranslation(services, sourceId, translationId, targetLanguage);
    await services.warnLowCredits(balanceAtStart);
  } catch (error) {
    const message = messageOf(error);
    if (message.includes(INSUFFICIENT_CREDITS)) {
      services.openLimitDialog(true);
      return;
    }
    services.reportFeatureError('translate', error, { transcript_id: sourceId, target_language: targetLanguage });
    services.toast({ title: 'Translation failed', description: 'Translation failed. Please try again later.', variant: 'destructive' });
  } finally {
    services.removeTranslatingId(sourceId);
  }
}

// The finished translation is selected only while its source still is; the user who moved on is told instead.
async function showTranslation(services: TranslateServices, sourceId: string, translationId: string, target: string) {
  let record;
  try {
    record = await fetchTranscriptRecord(translationId, (path) => services.request(path, {}));
  } catch (error) {
    console.error('[translate] the finished translation could not be loaded:', error);
    return;
  }
  if (services.selected()?.id === sourceId) {
    services.select(selectedFromRecord(record, 'translation'));
    return;
  }
  services.toast({
    title: 'Translation ready',
    description: `Your ${translationReadyName(target)} translation has finished.`,
    variant: 'default',
  });
}
