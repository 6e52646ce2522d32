// The editor's side of a speaker rename: every label of the speaker takes the new name, the service stores the
// rename, and a refused rename gives the old name back to exactly the labels that this rename changed. The
// service stores the rename alone: typing around it stays unsaved until a save sends it.
import type { Editor } from '@tiptap/core';

import type { ToastOptions } from '../../shell/toast';
import { documentToTranscriptText, editorToTranscriptText } from '../text/from-document';
import { type RenameHandler, speakerLabelPositions } from './nodes/speaker-label';
import type { SaveServices } from './saves';
import { clearTranscriptUnsaved, markTranscriptUnsaved, writeUpdatedText } from './session-flags';

export interface RenameServices extends SaveServices {
  toast(options: ToastOptions): unknown;
  /** The transcript's saved text in the form the editor writes it, or null when it is not the one shown. */
  savedDocumentText(id: string): string | null;
  /** The document now holds the transcript's session text: a later load of the same text keeps the document. */
  documentHoldsSessionText(id: string): void;
}

// Positions of labels, kept current through the editor's later transactions; a label that is deleted, or
// replaced with the rest of the document, drops out.
function trackPositions(editor: Editor, initial: number[]) {
  let positions = [...initial];
  const follow = ({ transaction }: { transaction: { mapping: { mapResult(pos: number, assoc?: number): { pos: number; deleted: boolean } } } }) => {
    positions = positions.flatMap((pos) => {
      const mapped = transaction.mapping.mapResult(pos, 1);
      return mapped.deleted ? [] : [mapped.pos];
    });
  };
  editor.on('transaction', follow);
  return {
    current: () => positions,
    stop: () => editor.off('transaction', follow),
  };
}

async function patchRename(services: SaveServices, id: string, oldName: string, newName: string): Promise<void> {
  const response = await services.apiFetch(`/api/transcripts/${encodeURIComponent(id)}/rename-speaker`, {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ oldName, newName }),
  });
  if (!response.ok) throw new Error(`Rename failed (${response.status})`);
}

/**
 * The rename handler for one transcript. `isShowing` tells, when the answer arrives, whether the editor still
 * holds that transcript's document: only then is its text stored under the transcript's id or its labels put
 * back, so that a late answer never writes one transcript's text under another's id.
 */
export function createRenameHandler(
  editor: Editor,
  transcriptId: string,
  isShowing: () => boolean,
  services: RenameServices,
): RenameHandler {
  return async (oldName, newName, clickedPosition) => {
    const others = speakerLabelPositions(editor.state.doc, oldName);
    editor.commands.renameSpeaker(oldName, newName);
    const tracked = trackPositions(editor, clickedPosition === undefined ? others : [clickedPosition, ...others]);
    try {
      await patchRename(services, transcriptId, oldName, newName);
      if (editor.isDestroyed || !isShowing()) return;
      const text = editorToTranscriptText(editor);
      const beforeRename = documentToTranscriptText(withLabelsRenamed(editor, tracked.current(), newName, oldName).doc);
      const onlyRenamed = beforeRename === services.savedDocumentText(transcriptId);
      // The text stays the editor's for this transcript either way, so that no refresh of the list replaces it;
      // it counts as saved only when the rename was all that differed from the saved text.
      writeUpdatedText(transcriptId, text);
      if (onlyRenamed) {
        clearTranscriptUnsaved(transcriptId);
        services.updateTranscriptInList(transcriptId, { transcriptText: text });
      } else {
        markTranscriptUnsaved(transcriptId);
      }
      services.documentHoldsSessionText(transcriptId);
    } catch (error) {
      console.error('Speaker rename failed:', error);
      if (!editor.isDestroyed && isShowing()) revertLabels(editor, tracked.current(), oldName, newName);
      services.toast({ title: 'Could not rename speaker', description: 'Please try again.', variant: 'destructive' });
    } finally {
      tracked.stop();
    }
  };
}

/** A transaction that gives the labels at `positions` still named `from` the name `to`; not dispatched. */
function withLabelsRenamed(editor: Editor, positions: number[], from: string, to: string) {
  const tr = editor.state.tr;
  for (const pos of positions) {
    const node = tr.doc.nodeAt(pos);
    if (node?.type.name !== 'speakerLabel' || node.attrs.name !== from) continue;
    tr.setNodeMarkup(pos, undefined, { ...node.attrs, name: to });
  }
  return tr;
}

function revertLabels(editor: Editor, positions: number[], oldName: string, newName: string): void {
  const tr = withLabelsRenamed(editor, positions, newName, oldName);
  if (tr.docChanged) editor.view.dispatch(tr);
}
