// The name under which an export is offered in the save dialog.
import type { SelectedTranscript } from '../../../shell/store';
import { stripExtension } from '../../text/format';

// What Windows and POSIX file names cannot hold, control characters included.
const NOT_IN_FILE_NAMES = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;
const FALLBACK_NAME = 'transcript';

/**
 * The transcript's name without folders or extension; a translation's "_<lang>" suffix (tested on the name as
 * stored, so "Call_es.mp3" keeps it) becomes " (<lang>)". The result is a bare file name that points nowhere else.
 */
export function exportFileName(transcript: Pick<SelectedTranscript, 'filename' | 'is_translation' | 'language'>): string {
  const stored = transcript.filename ?? '';
  const base = stored.slice(Math.max(stored.lastIndexOf('/'), stored.lastIndexOf('\\')) + 1);
  const language = transcript.is_translation ? transcript.language ?? '' : '';
  const suffix = `_${language}`;
  const stem = language && base.endsWith(suffix) ? base.slice(0, -suffix.length) : stripExtension(base);
  const name = (language ? `${stem} (${language})` : stem).replace(NOT_IN_FILE_NAMES, '_').trim().replace(/[. ]+$/, '');
  return name === '' ? FALLBACK_NAME : name;
}
