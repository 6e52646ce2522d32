// The "Editor" tab: the selected transcript as a rich-text document with speaker labels and timestamp chips,
// its saves and drafts, the read-only view of long transcripts, the status screens, and the toolbar.
import type { Editor, JSONContent } from '@tiptap/core';
import { EditorContent, useEditor } from '@tiptap/react';
import type { Node as ProseMirrorNode, Slice } from '@tiptap/pm/model';
import { Check, ChevronDown, Copy, Save } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { Button } from '../../shell/kit/button';
import { cn } from '../../shell/kit/cn';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../shell/kit/dropdown-menu';
import { Icons } from '../../shell/kit/icons';
import { analytics } from '../../shell/reporting/analytics';
import { apiFetch } from '../../shell/session/api';
import { useTranscriptStore, type SelectedTranscript } from '../../shell/store';
import { useToast } from '../../shell/toast';
import { getTranscriptAudioSource } from '../player/audio-source';
import { documentToTranscriptText, editorToTranscriptText, serializeClipboardText } from '../text/from-document';
import { hasSpeakerBlocks, isStatusScreenText } from '../text/format';
import { mergeShortLines, shiftTrailingShortWordsInLines } from '../text/segments';
import { elementsToHtml, transcriptElements } from '../text/to-html';
import './editor.css';
import { EditorSkeleton } from './editor-skeleton';
import { buildDocx } from './export/docx';
import { copyTranscript, EXPORT_FORMATS, exportTranscript, type ExportServices } from './export/export-actions';
import { buildPdf } from './export/pdf';
import { saveWithDialog } from './export/save-with-dialog';
import { transcriptExtensions } from './extensions';
import { elementsToDocument } from './load-content';
import { ReadOnlyTranscript } from './read-only-transcript';
import { createRenameHandler } from './rename';
import { carryOverSessionTexts, keepDraft, restoreDraft, saveSilently, saveText, type DraftServices } from './saves';
import { readUpdatedText, rememberLastTranscript, removeDraft, savedBaseline } from './session-flags';
import { ShareControl, TranslateControls, VersionsSelect } from './toolbar-slots';
import {
  hasFailureText,
  INITIAL_CONTENT,
  isFailedRecord,
  isLargeTranscript,
  isUsableTranscript,
  STATUS_SCREEN_CONTENT,
  statusScreenFor,
} from './transcript-state';

const EDITOR_CLASSES =
  'prose prose-sm max-w-none focus:outline-none p-4 text-foreground [&_*]:text-foreground [&_strong]:text-foreground [&_em]:text-foreground [&_u]:text-foreground [&_s]:text-foreground';
const COPIED_MS = 2000;
const TOOLBAR_BUTTON = 'h-8 flex-1 gap-1.5 whitespace-nowrap text-xs @[610px]:flex-none';

/** The transcript whose text the editor's document holds. */
interface LoadedContent {
  id: string;
  html: string;
}

function messageOf(error: unknown): string | undefined {
  return error instanceof Error && error.message ? error.message : undefined;
}

/**
 * Puts other content into the editor (null empties it) outside its undo history: an undo must never bring back
 * the text of the transcript shown before, which the next save would then store under this one's id.
 */
function replaceContent(editor: Editor, content: JSONContent | string | null): void {
  const chain = editor.chain().setMeta('addToHistory', false);
  (content === null ? chain.clearContent(false) : chain.setContent(content)).run();
}

// A switch away from a transcript saves it only when its text could have been edited.
function switchSavable(transcript: SelectedTranscript): boolean {
  return (
    !isLargeTranscript(transcript) &&
    !isFailedRecord(transcript) &&
    !hasFailureText(transcript) &&
    (transcript.transcript_text ?? '').trim() !== ''
  );
}

/**
 * What the editor loads for a transcript: the line passes over its session text or its stored text, as HTML
 * (which decides whether the content changed) and as the document that the HTML reads into. Its timestamp
 * chips carry the audio that the player plays, so that a recording kept on this machine makes them work also
 * when the service no longer keeps its audio.
 */
export function editorContentFor(transcript: SelectedTranscript): { html: string; doc: JSONContent } {
  return contentForText(transcript, readUpdatedText(transcript.id) || transcript.transcript_text || '');
}

function contentForText(transcript: SelectedTranscript, source: string): { html: string; doc: JSONContent } {
  const elements = transcriptElements(mergeShortLines(shiftTrailingShortWordsInLines(source)), hasSpeakerBlocks(transcript));
  const audioUrl = getTranscriptAudioSource(transcript) ?? '';
  return { html: elementsToHtml(elements, audioUrl), doc: elementsToDocument(elements, audioUrl) };
}

export default function EditorView() {
  const selectedTranscript = useTranscriptStore((state) => state.selectedTranscript);
  const playerControls = useTranscriptStore((state) => state.playerControls);
  const translatingIds = useTranscriptStore((state) => state.translatingIds);
  const { toast } = useToast();

  const [saving, setSaving] = useState(false);
  const [statusScreen, setStatusScreen] = useState(false);
  const [copied, setCopied] = useState(false);
  const statusRef = useRef(false);
  const setStatus = useCallback((on: boolean) => {
    statusRef.current = on;
    setStatusScreen(on);
  }, []);

  const services = useMemo<DraftServices>(
    () => ({
      apiFetch,
      updateTranscriptInList: (id, fields) => useTranscriptStore.getState().updateTranscriptInList(id, fields),
      selectedTranscript: () => useTranscriptStore.getState().selectedTranscript,
      setSelectedTranscript: (transcript) => useTranscriptStore.getState().setSelectedTranscript(transcript),
    }),
    [],
  );

  // Before anything reads them: what a save left in the session goes into the store or into a draft, then the
  // session texts of all transcripts are cleared.
  useEffect(() => carryOverSessionTexts(services), [services]);

  // One set of options for the mount: options that change would be applied to the editor on every render.
  const options = useMemo(
    () => ({
      immediatelyRender: false,
      shouldRerenderOnTransaction: false,
      extensions: transcriptExtensions(),
      content: INITIAL_CONTENT,
      editorProps: {
        attributes: { class: EDITOR_CLASSES, spellcheck: 'false' },
        clipboardTextSerializer: (slice: Slice) => serializeClipboardText(slice),
      },
    }),
    [],
  );
  const editor = useEditor(options);

  const previous = useRef<SelectedTranscript | null>(null);
  const lastLoaded = useRef<LoadedContent | null>(null);
  const generation = useRef(0);
  const latestSelected = useRef(selectedTranscript);
  latestSelected.current = selectedTranscript;
  // The last document, kept for the draft written when the editor goes away.
  const lastDoc = useRef<ProseMirrorNode | null>(null);

  const showing = useCallback((id: string) => lastLoaded.current?.id === id, []);

  useEffect(() => {
    if (!editor) return;
    const keep = () => (lastDoc.current = editor.state.doc);
    keep();
    editor.on('transaction', keep);
    return () => void editor.off('transaction', keep);
  }, [editor]);

  // The load pass: a switch save for the transcript left, then the selected transcript, its read-only view, or
  // the status screen that stands in for it.
  useEffect(() => {
    if (!editor) return;
    const pass = ++generation.current;
    const taken = lastLoaded.current;
    lastLoaded.current = null;
    const left = previous.current;
    const transcript = selectedTranscript;

    if (left && transcript && transcript.id !== left.id && taken?.id === left.id && switchSavable(left)) {
      const text = editorToTranscriptText(editor);
      if (!isStatusScreenText(text) && text !== savedBaseline(left)) void saveSilently(services, left.id, text);
    }
    previous.current = transcript;

    if (transcript && isLargeTranscript(transcript)) {
      removeDraft(transcript.id);
      if (isUsableTranscript(transcript)) {
        replaceContent(editor, null);
        setStatus(true);
        return;
      }
    }
    const screen = statusScreenFor(transcript);
    if (screen || !transcript) {
      setStatus(true);
      setTimeout(() => {
        if (generation.current !== pass || editor.isDestroyed) return;
        if (editor.isEditable) editor.setEditable(false);
        replaceContent(editor, STATUS_SCREEN_CONTENT[screen ?? 'nothing-selected']);
      }, 0);
      return;
    }
    setStatus(false);
    // Only a change: each call redraws the editor's view.
    if (!editor.isEditable) editor.setEditable(true);
    rememberLastTranscript(transcript.id);
    const { html, doc } = editorContentFor(transcript);
    if (taken && taken.id === transcript.id && taken.html === html) {
      lastLoaded.current = taken;
      return;
    }
    // Set here, not in a later task: a click on a row then shows the text in the frame that shows the row's
    // highlight, rather than a frame later.
    replaceContent(editor, doc);
    lastLoaded.current = { id: transcript.id, html };
  }, [editor, selectedTranscript, services, setStatus]);

  // A draft left by an earlier run, or by leaving the tab, is saved and shown.
  useEffect(() => {
    void restoreDraft(services, selectedTranscript);
  }, [selectedTranscript, services]);

  useEffect(() => {
    if (!editor) return;
    editor.storage.timestamp.onSeek = (seconds) => {
      if (playerControls) {
        playerControls.seekTo(seconds);
        playerControls.play();
      } else {
        toast({ title: 'Player not ready', description: 'Audio player is not available', variant: 'destructive' });
      }
    };
  }, [editor, playerControls, toast]);

  useEffect(() => {
    if (!editor || !selectedTranscript) return;
    const id = selectedTranscript.id;
    const shown = () => {
      const transcript = useTranscriptStore.getState().selectedTranscript;
      return transcript?.id === id && showing(id) ? transcript : null;
    };
    editor.storage.speakerLabel.onRename = createRenameHandler(editor, id, () => showing(id), {
      ...services,
      toast,
      savedDocumentText: () => {
        const transcript = shown();
        if (!transcript) return null;
        return documentToTranscriptText(editor.schema.nodeFromJSON(contentForText(transcript, savedBaseline(transcript)).doc));
      },
      documentHoldsSessionText: () => {
        const transcript = shown();
        if (transcript && lastLoaded.current) lastLoaded.current.html = editorContentFor(transcript).html;
      },
    });
  }, [editor, selectedTranscript, services, showing, toast]);

  // Unsaved typing is kept as a draft when the page unloads and when the user leaves the tab.
  const keepDraftOf = useCallback(
    (doc: ProseMirrorNode | null) => {
      const transcript = latestSelected.current;
      if (!doc || !transcript || isLargeTranscript(transcript) || statusRef.current || !showing(transcript.id)) return;
      keepDraft(transcript, documentToTranscriptText(doc), Date.now());
    },
    [showing],
  );
  useEffect(() => {
    if (!editor) return;
    const onUnload = () => keepDraftOf(editor.isDestroyed ? lastDoc.current : editor.state.doc);
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, [editor, selectedTranscript, keepDraftOf]);
  useEffect(() => () => keepDraftOf(lastDoc.current), [keepDraftOf]);

  const large = isLargeTranscript(selectedTranscript);
  const usable = isUsableTranscript(selectedTranscript);
  const translating = Boolean(selectedTranscript && translatingIds.has(selectedTranscript.id));

  // The text that leaves the program: the stored text in the read-only view, else the document with its edits.
  const currentText = useCallback(() => {
    const transcript = useTranscriptStore.getState().selectedTranscript;
    if (isLargeTranscript(transcript)) return transcript?.transcript_text ?? '';
    return editor ? editorToTranscriptText(editor) : '';
  }, [editor]);

  const exportServices = useMemo<ExportServices>(
    () => ({
      toast,
      capture: (event, properties) => analytics.capture(event, properties),
      saveWithDialog,
      buildPdf,
      buildDocx,
      writeClipboard: (text) => navigator.clipboard.writeText(text),
    }),
    [toast],
  );

  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);
  const handleCopy = async () => {
    if (!(await copyTranscript(exportServices, useTranscriptStore.getState().selectedTranscript, currentText))) return;
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  const handleExport = (format: string) =>
    exportTranscript(exportServices, useTranscriptStore.getState().selectedTranscript, format, currentText);

  const handleSave = async () => {
    const transcript = useTranscriptStore.getState().selectedTranscript;
    if (!editor || !transcript) {
      toast({ title: 'No transcript', description: 'Please select a transcript first', variant: 'destructive' });
      return;
    }
    const text = editorToTranscriptText(editor);
    if (isStatusScreenText(text)) {
      console.warn('[handleSave] Skipped: editor is showing a status screen, not a transcript');
      return;
    }
    setSaving(true);
    try {
      await saveText(services, transcript.id, text);
    } catch (error) {
      toast({ title: 'Save failed', description: messageOf(error) ?? 'Failed to save transcript', variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  };

  const saveCurrent = useCallback(async () => {
    const transcript = useTranscriptStore.getState().selectedTranscript;
    if (!editor || !transcript || isLargeTranscript(transcript)) return;
    await saveSilently(services, transcript.id, editorToTranscriptText(editor));
  }, [editor, services]);
  const saveBeforeTranslation = useCallback(async () => {
    setSaving(true);
    try {
      await saveCurrent();
    } finally {
      setSaving(false);
    }
  }, [saveCurrent]);
  const handleShare = useCallback(async () => {
    await saveCurrent();
    analytics.capture('share_clicked');
  }, [saveCurrent]);

  if (!editor) return <div className="p-4 text-sm text-muted-foreground">Loading editor...</div>;

  const selected = selectedTranscript !== null;
  const showReadOnly = large && usable;

  return (
    <div className="flex h-full min-h-0 flex-col gap-3" data-view="transcript-editor">
      <div className="flex flex-col gap-2 @[610px]:flex-row @[610px]:items-center @[610px]:justify-between">
        <TranslateControls transcript={selectedTranscript} usable={usable} translating={translating} saveBeforeTranslation={saveBeforeTranslation} />
        <div className="flex w-full items-center gap-2 @[610px]:w-auto">
          <Button variant="outline" size="sm" className={TOOLBAR_BUTTON} disabled={!selected || saving || statusScreen || large} onClick={() => void handleSave()}>
            {saving ? <Icons.spinner className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <Save className="h-3.5 w-3.5" aria-hidden="true" />}
            {saving ? 'Saving...' : 'Save'}
          </Button>
          <DropdownMenu>
            <DropdownMenuTrigger asChild disabled={!selected || (statusScreen && !large)}>
              <Button variant="outline" size="sm" className={TOOLBAR_BUTTON}>
                <Save className="h-3.5 w-3.5" aria-hidden="true" />
                Save as...
                <ChevronDown className="h-3 w-3 opacity-60" aria-hidden="true" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              {EXPORT_FORMATS.map((format) => (
                <DropdownMenuItem key={format} onClick={() => void handleExport(format)}>
                  {format}
                </DropdownMenuItem>
              ))}
            </DropdownMenuContent>
          </DropdownMenu>
          <Button variant="outline" size="sm" className={TOOLBAR_BUTTON} disabled={statusScreen && !large} onClick={() => void handleCopy()}>
            {copied ? <Check className="h-3.5 w-3.5" aria-hidden="true" /> : <Copy className="h-3.5 w-3.5" aria-hidden="true" />}
            {copied ? 'Copied!' : 'Copy'}
          </Button>
        </div>
      </div>

      <div className="relative min-h-0 flex-1 overflow-hidden rounded-lg">
        <div className="absolute inset-0 bg-muted brightness-75" aria-hidden="true" />
        {showReadOnly && (
          <div
            className="relative h-full"
            title="This transcript is too large to edit here. Download it and use an external editor to make changes."
          >
            <ReadOnlyTranscript
              transcriptText={selectedTranscript?.transcript_text ?? ''}
              segments={selectedTranscript?.raw_transcript_with_timestamps}
            />
          </div>
        )}
        {!showReadOnly && translating && (
          <div className="relative h-full">
            <EditorSkeleton />
          </div>
        )}
        {/* A plain block of a fixed height around the editor's own scroller: as a flex container it made the
            engine lay out every paragraph again on each edit, to size the scroller from its content. */}
        <EditorContent editor={editor} className={cn('relative h-full', (showReadOnly || translating) && 'hidden')} />
      </div>

      <div className="flex items-center justify-between gap-2">
        <VersionsSelect transcript={selectedTranscript} usable={usable} />
        <ShareControl transcript={selectedTranscript} usable={usable} onShare={handleShare} />
      </div>
    </div>
  );
}
