// One recording or file, from the finished MP3 in the recordings folder to a transcript in the shared list:
// record, time check, upload, job, polling, and the transcript fetched back. Whatever happens, the MP3 stays in
// the recordings folder, and the run never throws: each way it can end is handled in here.
import { errorText } from '../../shell/errors';
import { apiFetch } from '../../shell/session';
import type { SelectedTranscript, ServerTranscriptInput, TranscriptRecord } from '../../shell/store';
import {
  checkTimeBalance,
  createTranscriptRecord,
  fetchFreshBalance,
  isPollGaveUp,
  pollJobStatus,
  reportUploadOutcome,
  type LocalRecordingStatus,
  type TimeShortfall,
} from '../upload';
import { setCaptureWork, type CaptureShareChange } from './capture-work';
import { defaultPipelineDeps } from './deps';
import { savedLocallyEntry } from './kept-locally';
import { SOLE_RUN, type RunTicket } from './run-slot';
import type { PipelineDeps, PipelineHooks, ProcessingStage, RunInput, RunResult, TimeShortfallDialog } from './types';
import { uploadAudio } from './upload-audio';
import {
  contentTypeOf,
  estimateDurationSeconds,
  FILE_LIMIT_HOURS,
  fileNameOf,
  LONG_FILE_AGREED_KEY,
  LONG_FILE_SECONDS,
  trackTranscriptionStarted,
  VARIANTS,
  type VariantTraits,
} from './variants';

export const TEXTS = {
  maintenance: 'Transcription is currently unavailable. You can retry later.',
  notAuthenticated: ['Not authenticated', 'Please sign in to upload recordings.'],
  fileTooLong: [
    'File too long',
    `This file exceeds the ${FILE_LIMIT_HOURS}-hour limit. Please split it into shorter segments.`,
  ],
  uploadFailed: 'Upload failed',
  queuedTooLong: 'Transcription is taking longer than expected. Try again later.',
  stillProcessing: ['Taking longer than expected', 'Your file is still being processed. Refresh in a few minutes.'],
  noAudio: [
    'No audio captured',
    "Quellary didn't pick up any sound. Check that the right microphone is selected and that Quellary has Microphone access in System Settings.",
  ],
  notEnoughTime: 'Not enough transcription time',
  recordingFailed: 'Recording failed',
  recordingFailedFallback: 'The recording could not be finished.',
} as const;

export const NO_AUDIO_MARKER = 'NO_AUDIO_CAPTURED';

const NETWORK_WORDS = ['fetch failed', 'NetworkError', 'Failed to fetch', 'os error', 'connection', 'ECONNREFUSED', 'network'];

/** The file view's description of a failed run, from the error's text. */
export function fileFailureText(error: unknown): string {
  const text = errorText(error);
  if (NETWORK_WORDS.some((word) => text.includes(word))) return 'No internet connection. Converted file saved locally.';
  if (text.toLowerCase().includes('ffmpeg')) {
    return 'File conversion failed. The file may be corrupted or in an unsupported format.';
  }
  return 'Something went wrong. Please try again.';
}

type HttpError = Error & { status: number; errorData?: unknown };

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';
const statusField = (error: unknown) => (error as { status?: unknown } | null)?.status;
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** The view's hooks, as a run reaches them: a superseded run leaves the view to the run that replaced it. */
function guardedView(hooks: PipelineHooks, ticket: RunTicket) {
  return {
    setProcessing: (on: boolean) => ticket.current && hooks.setProcessing(on),
    setStage: (stage: ProcessingStage) => ticket.current && hooks.setStage(stage),
    askLongFile: () => (ticket.current ? hooks.askLongFile() : Promise.resolve(false)),
    showTimeShortfall: (values: TimeShortfallDialog) => ticket.current && hooks.showTimeShortfall(values),
    showLimit: () => ticket.current && hooks.showLimit(),
    holdAbortController: (controller: AbortController) => ticket.current && hooks.holdAbortController(controller),
  };
}

class Run {
  private readonly traits: VariantTraits;
  private readonly ticket: RunTicket;
  private readonly view: ReturnType<typeof guardedView>;
  private readonly tag: string;

  private mp3Path: string | null = null;
  private durationSeconds: number | null = null;
  /** The name the conversion gave the file view's MP3. */
  private convertedName: string | null = null;
  private transcriptId: string | null = null;
  private recordCreated = false;
  private createdAt: string | null = null;
  private signal: AbortSignal | undefined;
  private refused = false;
  private minutesBefore = 0;
  private autoOpenAtStart = true;

  constructor(
    private readonly input: RunInput,
    private readonly deps: PipelineDeps,
  ) {
    this.traits = VARIANTS[input.variant];
    this.ticket = input.ticket ?? SOLE_RUN;
    this.view = guardedView(input.hooks, this.ticket);
    this.tag = this.traits.logTag;
    if (input.variant === 'desktop_live') {
      this.mp3Path = input.mp3Path;
      this.durationSeconds = input.durationSeconds;
    }
    if (input.variant === 'desktop_upload') this.signal = input.signal;
  }

  async run(): Promise<RunResult> {
    const { hooks, options } = this.input;
    if (this.traits.recorder) {
      this.view.setProcessing(true);
      this.work({ active: true, pending: 1 });
    }
    try {
      const remaining = hooks.readBalance().balance?.transcription_minutes_remaining;
      this.minutesBefore = typeof remaining === 'number' ? remaining : 0;
      if (this.traits.recorder) this.autoOpenAtStart = hooks.readAutoOpen();
      if (this.input.variant === 'desktop_live') {
        trackTranscriptionStarted(this.deps.captureEvent, 'desktop_live', options.outputFormat);
      }
      await this.steps();
    } catch (error) {
      this.fail(error);
    } finally {
      this.end();
    }
    return { refused: this.refused };
  }

  // ---- the shared store flags and the view's own state ----

  private work(change: CaptureShareChange): void {
    if (this.ticket.current) setCaptureWork(this.traits.source, change);
  }

  private end(): void {
    if (this.traits.recorder) {
      this.view.setProcessing(false);
      this.work({ active: false, pending: 0 });
      this.view.setStage('idle');
    } else {
      this.work({ pending: (count) => count - 1 });
    }
  }

  private writeMap(fileName: string, value: LocalRecordingStatus): void {
    try {
      this.deps.setLocalRecordingStatus(fileName, value);
    } catch (error) {
      console.error(this.tag, 'Could not write the local recordings map:', error);
    }
  }

  private toast(title: string | undefined, description: string, destructive = false): void {
    try {
      this.deps.toast({
        ...(title === undefined ? {} : { title }),
        description,
        ...(destructive ? { variant: 'destructive' as const } : {}),
      });
    } catch (error) {
      console.error(this.tag, 'Could not show a toast:', error);
    }
  }

  // ---- names and lengths ----

  private get mp3Name(): string {
    const name = this.mp3Path === null ? '' : fileNameOf(this.mp3Path);
    if (name) return name;
    return this.input.variant === 'desktop_upload' ? this.recordName : 'recording.mp3';
  }

  private get recordName(): string {
    return this.input.variant === 'desktop_upload' ? this.input.sourceName || 'unknown' : this.mp3Name;
  }

  private get uploadName(): string {
    return this.input.variant === 'desktop_upload' && this.convertedName ? this.convertedName : this.mp3Name;
  }

  private get hours(): number {
    return (this.durationSeconds ?? 0) / 3600;
  }

  private get minutes(): number {
    return (this.durationSeconds ?? 0) / 60;
  }

  private mapValue(status: LocalRecordingStatus['status']): LocalRecordingStatus {
    const { options } = this.input;
    return {
      status,
      language: options.transcriptionLanguage,
      outputFormat: options.outputFormat,
      enableDiarization: options.enableDiarization,
      durationSeconds: this.durationSeconds ?? 0,
    };
  }

  // ---- the steps ----

  private async steps(): Promise<void> {
    const { input, deps } = this;
    const { options, hooks } = input;

    this.view.setStage('preparing');
    this.probeHealth();

    if (input.variant === 'desktop_mic') {
      try {
        this.mp3Path = await deps.stopMicRecording();
      } catch (error) {
        // Nothing was kept (a microphone that could not be opened, a recording without audio): there is no
        // file to save locally or to retry, only the host's word for what went wrong.
        console.error(this.tag, 'The recording could not be finished:', error);
        this.toast(TEXTS.recordingFailed, errorText(error) || TEXTS.recordingFailedFallback, true);
        return;
      }
    }

    if (await this.stoppedEarly()) return;
    const auth = hooks.readAuth();
    if (auth.status !== 'authenticated' || !auth.data?.user) {
      if (this.traits.recorder) this.toast(TEXTS.notAuthenticated[0], TEXTS.notAuthenticated[1], true);
      return;
    }

    if (input.variant === 'desktop_mic') {
      trackTranscriptionStarted(deps.captureEvent, 'desktop_mic', options.outputFormat);
    }

    if (input.variant === 'desktop_upload') {
      this.convertedName = await deps.convertUploadedFile(input.sourcePath);
      const folder = await deps.getRecordingsDirPath();
      this.mp3Path = await deps.joinPath(folder, this.convertedName);
    }

    if (input.variant !== 'desktop_live') {
      const mp3Path = this.mp3Path ?? '';
      const sizeMb = await deps.getFileSizeMb(mp3Path);
      this.durationSeconds = estimateDurationSeconds(mp3Path, sizeMb);
      console.log(this.tag, `Recording of ${sizeMb.toFixed(2)} MB, about ${this.durationSeconds} s`);
    } else {
      console.log(this.tag, `Recording of ${input.sizeMb.toFixed(2)} MB, ${this.durationSeconds} s`);
    }

    if (await this.stoppedEarly()) return;
    if (input.variant === 'desktop_upload' && this.hours > FILE_LIMIT_HOURS) {
      this.toast(TEXTS.fileTooLong[0], TEXTS.fileTooLong[1], true);
      return;
    }

    if ((this.durationSeconds ?? 0) > LONG_FILE_SECONDS && deps.readStorage(LONG_FILE_AGREED_KEY) !== 'true') {
      const goOn = await this.view.askLongFile();
      if (await this.stoppedEarly()) return;
      if (!goOn) {
        // Declined (or the view went with the question open): the recording is not sent, and stays listed.
        await this.keepSavedLocally();
        return;
      }
    }

    this.createdAt = deps.now().toISOString();
    this.transcriptId = deps.randomUUID();
    if (this.traits.recorder) {
      const controller = new AbortController();
      this.signal = controller.signal;
      this.view.holdAbortController(controller);
    }

    try {
      this.transcriptId = await createTranscriptRecord(
        {
          id: this.transcriptId,
          filename: this.recordName,
          duration: this.hours,
          language: options.transcriptionLanguage,
          output_format: options.outputFormat,
          enable_diarization: options.enableDiarization,
          created_at: this.createdAt,
        },
        this.signal,
      );
      this.recordCreated = true;
    } catch (error) {
      console.error(this.tag, 'The transcript record could not be created:', error);
      this.recordFailure();
      return;
    }

    const shortfall = await this.checkTime();
    if (shortfall) {
      this.timeShortfall(shortfall);
      return;
    }

    this.view.setStage('uploading');
    const mp3Path = this.mp3Path ?? '';
    const bytes = await deps.readFile(mp3Path);
    const stored = await uploadAudio({
      bytes,
      uploadName: this.uploadName,
      contentType: contentTypeOf(mp3Path),
      transcriptId: this.transcriptId,
      variant: input.variant,
      durationHours: this.hours,
      signal: this.signal,
    });

    const transcriptId = this.transcriptId;
    apiFetch(`/api/transcripts/${transcriptId}`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ original_file_url: stored.publicUrl }),
    }).then(
      (response) => {
        if (!response.ok) console.warn(this.tag, `Could not store the file address (${response.status})`);
      },
      (error: unknown) => console.warn(this.tag, 'Could not store the file address:', error),
    );

    this.view.setStage('transcribing');
    const jobId = await this.startJob(stored.key);
    const outcome = await pollJobStatus(jobId, {
      ...(this.signal ? { signal: this.signal } : {}),
      onQueuedTimeout: () => this.toast(undefined, TEXTS.queuedTooLong),
    });
    if (outcome.status === 'failed') {
      throw new Error(typeof outcome.error === 'string' && outcome.error ? outcome.error : 'Transcription failed');
    }

    // The job has completed: from here on nothing may turn into a failure, since a retry would charge the
    // time again. Whatever goes wrong, the recordings list finds the transcript at its next refresh.
    try {
      await this.complete();
    } catch (error) {
      console.error(this.tag, 'The finished transcript could not be listed:', error);
    }
  }

  /**
   * A stop before the record exists ends the run here, quietly: a recorder's recording is kept as saved locally,
   * and the file view's converted file is left as it is, like every file that "Stop queue" ends.
   */
  private async stoppedEarly(): Promise<boolean> {
    if (this.transcriptId !== null) return false;
    const stopped = this.input.variant === 'desktop_upload' ? this.signal?.aborted === true : this.ticket.stopped;
    if (!stopped) return false;
    console.log(this.tag, 'Stopped before the upload began; the recording stays in the recordings folder');
    await this.keepSavedLocally();
    return true;
  }

  /** A recorder's recording that is not sent: marked "saved_locally" with its options and listed as unsent. */
  private async keepSavedLocally(): Promise<void> {
    if (!this.traits.recorder || !this.mp3Path) return;
    if (this.durationSeconds === null) {
      try {
        this.durationSeconds = estimateDurationSeconds(this.mp3Path, await this.deps.getFileSizeMb(this.mp3Path));
      } catch {
        this.durationSeconds = 0;
      }
    }
    this.writeMap(this.mp3Name, this.mapValue('saved_locally'));
    const kept = { path: this.mp3Path, durationSeconds: this.durationSeconds, options: this.input.options };
    try {
      this.deps.addServerTranscript(savedLocallyEntry(kept, this.deps.randomUUID(), this.deps.now().toISOString()));
    } catch (error) {
      console.error(this.tag, 'Could not list the kept recording:', error);
    }
  }

  private probeHealth(): void {
    apiFetch('/api/health')
      .then((response) => response.json() as Promise<unknown>)
      .then((reply) => {
        if (isRecord(reply) && reply['maintenance'] === true) this.toast(undefined, TEXTS.maintenance);
      })
      .catch(() => {});
  }

  private async checkTime(): Promise<TimeShortfall | null> {
    const { hooks } = this.input;
    if (this.traits.recorder) {
      const reading = hooks.readBalance();
      return reading.loading ? null : checkTimeBalance(reading.balance, this.minutes);
    }
    const balance = await fetchFreshBalance(() => hooks.refreshBalance());
    return checkTimeBalance(balance, this.minutes);
  }

  private async startJob(key: string): Promise<string> {
    const { options } = this.input;
    const response = await apiFetch('/api/transcribe-job', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        transcript_id: this.transcriptId,
        r2_key: key,
        language: options.transcriptionLanguage || null,
        output_format: options.outputFormat,
        enable_diarization: options.enableDiarization,
        duration_hours: this.hours,
      }),
      ...(this.signal ? { signal: this.signal } : {}),
    });
    if (!response.ok) {
      const body = (await response.json()) as unknown;
      const message = isRecord(body) && typeof body['error'] === 'string' && body['error'] ? body['error'] : 'Failed to enqueue transcription job';
      throw Object.assign(new Error(message), { status: response.status, errorData: body }) as HttpError;
    }
    const reply = (await response.json()) as unknown;
    const jobId = isRecord(reply) ? reply['job_id'] : undefined;
    if (typeof jobId !== 'string' && typeof jobId !== 'number') throw new Error('Failed to enqueue transcription job');
    return String(jobId);
  }

  private async complete(): Promise<void> {
    const { hooks } = this.input;
    const isFile = this.input.variant === 'desktop_upload';
    const refreshed = await hooks.refreshBalance().catch(() => null);

    let transcript: TranscriptRecord | null = null;
    try {
      const response = await apiFetch(`/api/transcripts/${this.transcriptId}`);
      if (response.ok) {
        const body = (await response.json()) as unknown;
        if (isRecord(body) && isRecord(body['transcript'])) transcript = body['transcript'] as unknown as TranscriptRecord;
      } else {
        console.warn(this.tag, `The finished transcript could not be fetched (${response.status})`);
      }
    } catch (error) {
      console.warn(this.tag, 'The finished transcript could not be fetched:', error);
    }

    let entry: ServerTranscriptInput | null = null;
    if (transcript) {
      entry = this.transcriptEntry(transcript);
      this.deps.addServerTranscript(entry);
      this.writeMap(isFile && this.convertedName ? this.convertedName : this.mp3Name, { status: 'uploaded' });
      if (!isFile) this.work({ pending: 0 });
    }

    const openIt = () => {
      if (!entry || !transcript) return;
      const open = isFile ? hooks.readAutoOpen() : this.autoOpenAtStart;
      if (!open) return;
      this.deps.setSelectedTranscript({
        ...entry,
        parent_id: transcript.parent_id,
        is_translation: transcript.is_translation,
      } as SelectedTranscript);
    };
    if (isFile) {
      openIt();
      this.lowBalanceNotice(refreshed);
    } else if (entry) {
      this.lowBalanceNotice(refreshed);
      openIt();
    }
  }

  private transcriptEntry(transcript: TranscriptRecord): ServerTranscriptInput {
    const entry: ServerTranscriptInput = {
      id: typeof transcript.id === 'string' && transcript.id ? transcript.id : (this.transcriptId ?? ''),
      filename: transcript.filename || this.recordName,
      ...defined('transcript_text', transcript.transcript_text),
      ...defined('audio_url', transcript.audio_url),
      ...defined('duration', transcript.duration),
      ...defined('language', transcript.language),
      ...defined('created_at', transcript.created_at),
      ...defined('raw_transcript_with_timestamps', transcript.raw_transcript_with_timestamps),
      localFilePath: this.mp3Path ?? '',
    };
    if (this.input.variant === 'desktop_upload' && transcript.status === 'failed') {
      const reason = transcript.error_message;
      entry.status = 'failed';
      entry.errorMessage =
        typeof reason === 'string' && reason.toLowerCase().includes('insufficient transcription time')
          ? TEXTS.notEnoughTime
          : reason || 'Transcription failed';
      entry.isFailed = true;
      entry.canRetry = true;
    }
    return entry;
  }

  private lowBalanceNotice(refreshed: { transcription_minutes_remaining?: unknown } | null): void {
    const after = refreshed?.transcription_minutes_remaining;
    if (typeof after !== 'number') return;
    this.deps.lowBalance.warnIfTimeCrossed(this.minutesBefore, after, (title, description) =>
      this.toast(title, description),
    );
  }

  // ---- the endings short of a transcript ----

  private placeholder(fields: Partial<ServerTranscriptInput> & { id: string }): void {
    const { options } = this.input;
    this.deps.addServerTranscript({
      filename: this.recordName,
      duration: this.hours,
      language: options.transcriptionLanguage,
      output_format: options.outputFormat,
      status: 'pending_upload',
      isFailed: true,
      canRetry: true,
      localFilePath: this.mp3Path ?? '',
      ...fields,
    });
  }

  private recordFailure(): void {
    const isFile = this.input.variant === 'desktop_upload';
    const id = this.transcriptId ?? this.deps.randomUUID();
    const mapValue = this.mapValue('upload_failed');
    this.writeMap(this.mp3Name, isFile ? { ...mapValue, originalFilename: this.recordName } : mapValue);
    this.placeholder({
      id,
      ...(isFile ? { enable_diarization: this.input.options.enableDiarization } : {}),
      created_at: this.createdAt ?? this.deps.now().toISOString(),
      errorMessage: TEXTS.uploadFailed,
      isVirtual: true,
    });
    const autoOpen = isFile ? this.input.hooks.readAutoOpen() : this.autoOpenAtStart;
    if (autoOpen) this.deps.setSelectedTranscript({ id, filename: this.recordName });
    this.toast(TEXTS.uploadFailed, this.traits.recordFailure, true);
  }

  private timeShortfall(shortfall: TimeShortfall): void {
    this.placeholder({
      id: this.transcriptId ?? '',
      enable_diarization: this.input.options.enableDiarization,
      created_at: this.createdAt ?? this.deps.now().toISOString(),
      errorMessage: TEXTS.notEnoughTime,
    });
    this.view.showTimeShortfall({
      fileName: this.recordName,
      fileDuration: this.minutes,
      remainingTime: shortfall.remainingMinutes,
    });
  }

  private fail(error: unknown): void {
    try {
      this.handleFailure(error);
    } catch (inner) {
      console.error(this.tag, 'A failed run could not be wound up:', inner);
    }
  }

  private handleFailure(error: unknown): void {
    const isFile = this.input.variant === 'desktop_upload';
    if (isAbort(error)) {
      if (this.signal?.aborted) {
        reportUploadOutcome(this.transcriptId, 'cancelled');
        console.log(this.tag, 'Cancelled');
      } else if (isFile) {
        this.toast(TEXTS.stillProcessing[0], TEXTS.stillProcessing[1]);
      }
      return;
    }
    if (isPollGaveUp(error)) {
      console.warn(this.tag, 'Lost sight of the job; the recordings list will show its result:', error);
      return;
    }
    console.error(this.tag, 'Transcription failed:', error);
    if (this.input.variant === 'desktop_mic' && errorText(error).includes(NO_AUDIO_MARKER)) {
      this.toast(TEXTS.noAudio[0], TEXTS.noAudio[1], true);
      return;
    }
    if (statusField(error) === 403) {
      this.refusal(error);
      return;
    }
    if (!isFile) {
      if (this.mp3Path) {
        this.writeMap(this.mp3Name, this.mapValue('upload_failed'));
        this.placeholder({
          id: this.transcriptId ?? this.deps.randomUUID(),
          created_at: this.deps.now().toISOString(),
          errorMessage: TEXTS.uploadFailed,
          isVirtual: true,
        });
      }
      this.toast(TEXTS.uploadFailed, this.traits.recordFailure, true);
      return;
    }
    const text = fileFailureText(error);
    if (this.recordCreated && this.transcriptId) {
      this.placeholder({
        id: this.transcriptId,
        enable_diarization: this.input.options.enableDiarization,
        created_at: this.createdAt ?? this.deps.now().toISOString(),
        status: 'failed',
        errorMessage: text,
      });
    }
    this.toast(TEXTS.uploadFailed, text, true);
  }

  private refusal(error: unknown): void {
    if (this.input.variant !== 'desktop_upload') {
      this.view.showLimit();
      return;
    }
    this.refused = true;
    const { options } = this.input;
    this.deps.addServerTranscript({
      id: this.transcriptId ?? this.deps.randomUUID(),
      filename: this.recordName,
      duration: this.hours,
      language: options.transcriptionLanguage,
      created_at: this.createdAt ?? this.deps.now().toISOString(),
      status: 'pending_upload',
      errorMessage: TEXTS.notEnoughTime,
      isFailed: true,
      canRetry: true,
      localFilePath: this.mp3Path ?? '',
    });
    this.view.setProcessing(false);
    this.work({ active: false });
    const data = (error as { errorData?: unknown }).errorData;
    const required = isRecord(data) ? data['required_minutes'] : undefined;
    const remaining = isRecord(data) ? data['remaining_minutes'] : undefined;
    if (typeof required === 'number' && typeof remaining === 'number') {
      this.view.showTimeShortfall({ fileName: this.recordName, fileDuration: required, remainingTime: remaining });
    } else {
      this.view.showLimit();
    }
  }
}

function defined<K extends string, V>(key: K, value: V | null | undefined): { [P in K]?: V } {
  return value === undefined || value === null ? {} : ({ [key]: value } as { [P in K]: V });
}

/**
 * Runs one recording or file through the service to a listed transcript. It settles when the run has ended and
 * never rejects; the file view learns whether the run ended in a refusal with status 403.
 */
export function runTranscriptionPipeline(input: RunInput, deps: PipelineDeps = defaultPipelineDeps()): Promise<RunResult> {
  return new Run(input, deps).run().catch((error: unknown) => {
    console.error('A transcription run ended unexpectedly:', error);
    return { refused: false };
  });
}
