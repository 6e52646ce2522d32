// What the editor derives from the selected transcript: whether it is too long to edit, whether it failed,
// and which status screen it shows instead of a transcript.
import type { SelectedTranscript } from '../../shell/store';

/** Transcripts longer than this many hours are shown read-only. */
export const READ_ONLY_DURATION_HOURS = 3;

export function isLargeTranscript(transcript: SelectedTranscript | null): boolean {
  return (Number(transcript?.duration) || 0) > READ_ONLY_DURATION_HOURS;
}

/** The texts that the service stores for a transcription that found no speech. */
export function hasFailureText(transcript: SelectedTranscript | null): boolean {
  const text = transcript?.transcript_text ?? '';
  return text === '[Transcription failed]' || text.startsWith('Our AI model could not recognize') || text.startsWith('<h2');
}

export function isFailedRecord(transcript: SelectedTranscript | null): boolean {
  return transcript?.isFailed === true || transcript?.status === 'failed';
}

/** A transcript with real text: something to edit, export, translate and share. */
export function isUsableTranscript(transcript: SelectedTranscript | null): transcript is SelectedTranscript {
  return Boolean(transcript && transcript.transcript_text) && !isFailedRecord(transcript) && !hasFailureText(transcript);
}

export type StatusScreen = 'nothing-selected' | 'transcription-failed' | 'upload-failed' | 'pending';

/** The status screen that takes the transcript's place, or null when the transcript itself is shown. */
export function statusScreenFor(transcript: SelectedTranscript | null): StatusScreen | null {
  if (!transcript) return 'nothing-selected';
  if (hasFailureText(transcript)) return 'transcription-failed';
  if (isFailedRecord(transcript)) return 'upload-failed';
  if (!transcript.transcript_text) return 'pending';
  return null;
}

const reasons = (items: string[]) => `<ul>${items.map((item) => `<li><p>${item}</p></li>`).join('')}</ul>`;

/** The screens as editor content. */
export const STATUS_SCREEN_CONTENT: Record<StatusScreen, string> = {
  'nothing-selected': '<p>Ready for your next transcript.</p>',
  'transcription-failed':
    '<h2>Transcription Failed</h2>' +
    '<p>Our AI model could not recognize any speech in this audio file.</p>' +
    '<p><strong>Possible reasons:</strong></p>' +
    reasons([
      'The audio contains only music or background noise',
      'The audio quality is too poor to recognize',
      'The language spoken is not supported',
      'The file is corrupted or contains no audio data',
    ]) +
    '<p><em>Your transcription hours have been deducted as the AI model processed this file. Re-uploading the same file will likely produce the same result.</em></p>',
  'upload-failed':
    '<h2>Upload Failed</h2>' +
    '<p>The file could not be uploaded or processed.</p>' +
    '<p><strong>Possible reasons:</strong></p>' +
    reasons([
      'Network connection was interrupted during upload',
      'Server encountered an error while processing',
      'The file format is not supported or corrupted',
      'Upload timeout exceeded',
    ]) +
    '<p><em>No transcription hours were deducted for this failed upload. Click the retry button to try uploading again.</em></p>',
  pending:
    '<p>Ready for your next transcript.</p>' +
    '<p><em>If you have a pending file selected, click the retry button to start transcription.</em></p>',
};

/** The editor's content before any transcript was loaded. */
export const INITIAL_CONTENT =
  '<p>Your transcription will appear here. You can edit it directly.</p>' +
  '<p>This is a placeholder text. Once you upload and transcribe a file, the text will be displayed here with word-level timestamps for easy navigation.</p>';
