// The editor's extensions, in the order the editor registers them: the starter kit at its defaults, the
// placeholder of an empty document, and the transcript's two nodes.
import type { Extensions } from '@tiptap/core';
import { Placeholder } from '@tiptap/extensions';
import StarterKit from '@tiptap/starter-kit';

import { SpeakerLabel } from './nodes/speaker-label';
import { Timestamp } from './nodes/timestamp';

export const EMPTY_EDITOR_PLACEHOLDER = 'Ready for your next transcript.';

export function transcriptExtensions(): Extensions {
  return [StarterKit, Placeholder.configure({ placeholder: EMPTY_EDITOR_PLACEHOLDER }), Timestamp, SpeakerLabel];
}
