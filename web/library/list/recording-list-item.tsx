// One row of the recordings list: name and length, one status badge, the row's buttons, the inline rename and
// the row's delete confirmation. A click on the row selects it; a click on a button, the rename field or the
// dialog does not.
import { Check, Download, FileAudio, FolderOpen, LoaderCircle, Pencil, RefreshCw, Trash, X } from 'lucide-react';
import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';

import { cn } from '../../shell/kit';
import { isFailedTranscriptText } from './entries';
import { DeleteRecordingDialog } from './dialogs';
import { badgeOf, splitExtension, type RecordingItemData } from './groups';

export interface RecordingListItemProps {
  recording: RecordingItemData;
  isSelected?: boolean;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
  onRename: (id: string, newName: string) => void;
  onDownload?: ((id: string) => void) | undefined;
  onRetry?: ((id: string) => void) | undefined;
  onOpenFolder?: ((id: string) => void) | undefined;
  isRetrying?: boolean;
  isLocalPending?: boolean;
  isDownloading?: boolean;
}

/** Long text from 28rem of card width, short text from 20rem, no text below. */
function BadgeText({ long, short }: { long: string; short: ReactNode }) {
  return (
    <>
      <span className="hidden @[28rem]:inline">{long}</span>
      <span className="hidden @[20rem]:inline @[28rem]:hidden">{short}</span>
    </>
  );
}

const ROW_BUTTON =
  'inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-50';
// Joined once, not once per row.
const BADGE_BUTTON = cn(ROW_BUTTON, 'h-5 w-5');

function RowButton({
  title,
  onClick,
  disabled,
  children,
  small = false,
}: {
  title: string;
  onClick: () => void;
  disabled?: boolean | undefined;
  children: ReactNode;
  small?: boolean;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        onClick();
      }}
      className={small ? BADGE_BUTTON : ROW_BUTTON}
    >
      {children}
    </button>
  );
}

// A list of thousands of rows re-renders only the rows whose entry or state changed.
export const RecordingListItem = memo(function RecordingListItem({
  recording,
  isSelected = false,
  onSelect,
  onDelete,
  onRename,
  onDownload,
  onRetry,
  onOpenFolder,
  isRetrying = false,
  isLocalPending = false,
  isDownloading = false,
}: RecordingListItemProps) {
  const [editing, setEditing] = useState(false);
  const [editText, setEditText] = useState(recording.filename);
  const [deleteOpen, setDeleteOpen] = useState(false);
  // Stops one edit from being committed twice (Enter, then the loss of focus it causes).
  const committing = useRef(false);
  const guardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => () => {
    if (guardTimer.current) clearTimeout(guardTimer.current);
  }, []);

  useEffect(() => {
    if (!editing || !input.current) return;
    const field = input.current;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }, [editing]);

  const { stem, extension } = splitExtension(recording.filename);
  const badge = badgeOf(recording, isLocalPending);
  const noSpeech = isFailedTranscriptText(recording.transcriptText);

  function startEditing(): void {
    setEditText(stem);
    setEditing(true);
  }

  function commit(): void {
    if (committing.current) return;
    committing.current = true;
    const trimmed = editText.trim();
    const renamed = trimmed === '' ? trimmed : trimmed + extension;
    if (renamed !== '' && renamed !== recording.filename) onRename(recording.id, renamed);
    setEditing(false);
    guardTimer.current = setTimeout(() => {
      committing.current = false;
    }, 100);
  }

  function cancel(): void {
    setEditText(recording.filename);
    setEditing(false);
    committing.current = false;
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>): void {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    }
  }

  const retryButton = (label: string, busyLabel: string) =>
    onRetry ? (
      <RowButton title={isRetrying ? busyLabel : label} disabled={isRetrying} onClick={() => onRetry(recording.id)} small>
        {isRetrying ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : <RefreshCw className="h-3.5 w-3.5" />}
      </RowButton>
    ) : null;

  let badgeNode: ReactNode = null;
  if (badge === 'local') {
    badgeNode = (
      <span data-badge="local" className="inline-flex items-center gap-1 rounded-full border border-muted-foreground/30 bg-muted px-2 py-0.5 text-xs text-muted-foreground">
        <BadgeText long="Saved locally" short="Local" />
        {retryButton('Upload to server', 'Uploading...')}
      </span>
    );
  } else if (badge === 'failure') {
    badgeNode = (
      <span
        data-badge={noSpeech ? 'no-speech' : 'failed'}
        title={recording.errorMessage}
        className={cn(
          'inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs',
          noSpeech ? 'bg-orange-500/15 text-orange-400' : 'bg-destructive/15 text-destructive',
        )}
      >
        <BadgeText long={noSpeech ? 'Transcription Failed' : 'Upload Failed'} short="Failed" />
        {noSpeech ? (
          <span title="No speech recognized" className="inline-flex @[28rem]:hidden">
            <X className="h-3 w-3" aria-label="No speech recognized" />
          </span>
        ) : null}
        {retryButton('Retry upload', 'Retrying...')}
      </span>
    );
  } else if (badge === 'completed') {
    badgeNode = (
      <span data-badge="completed" className="inline-flex items-center rounded-md bg-muted px-2 py-0.5 text-xs text-muted-foreground">
        <BadgeText long="Transcribed" short={<Check className="h-3 w-3" aria-label="Transcribed" />} />
      </span>
    );
  }

  const blurWhileEditing = editing ? 'blur-[1px]' : '';

  return (
    <div
      role="listitem"
      data-recording-id={recording.id}
      aria-selected={isSelected}
      onClick={() => onSelect(recording.id)}
      className={cn(
        'group my-1.5 flex min-h-[60px] cursor-pointer items-center gap-3 rounded-lg border border-transparent px-3 py-2 transition-colors hover:bg-muted/60 [@media(max-height:699px)]:my-1 [@media(max-height:699px)]:py-1',
        // The selection shows in windows at least 768 px wide only.
        isSelected && 'md:border-accent/60 md:bg-muted/40',
      )}
    >
      <FileAudio className={cn('h-5 w-5 shrink-0 text-muted-foreground', blurWhileEditing)} aria-hidden="true" />
      <div className="min-w-0 flex-1">
        {editing ? (
          <input
            ref={input}
            aria-label="New name"
            className="w-full border-none bg-transparent p-0 text-sm font-medium caret-accent outline-none"
            value={editText}
            onChange={(event) => setEditText(event.target.value)}
            onKeyDown={onKeyDown}
            onBlur={commit}
            onClick={(event) => event.stopPropagation()}
          />
        ) : (
          <p className="truncate text-sm font-medium" title={recording.filename}>
            {stem}
          </p>
        )}
        <p className={cn('text-xs text-muted-foreground', blurWhileEditing)}>{recording.duration || '0:00'}</p>
      </div>
      <div className={cn('flex shrink-0 items-center gap-1', blurWhileEditing)}>
        {badgeNode}
        <RowButton title={editing ? 'Editing...' : 'Rename'} disabled={editing} onClick={startEditing}>
          <Pencil className="h-4 w-4" />
        </RowButton>
        {recording.localFilePath && onOpenFolder ? (
          <RowButton title="Show in folder" onClick={() => onOpenFolder(recording.id)}>
            <FolderOpen className="h-4 w-4" />
          </RowButton>
        ) : null}
        {recording.audio_url && onDownload ? (
          <RowButton
            title={isDownloading ? 'Saving...' : 'Save audio file'}
            disabled={isDownloading}
            onClick={() => {
              if (!isDownloading) onDownload(recording.id);
            }}
          >
            {isDownloading ? <LoaderCircle className="h-4 w-4 animate-spin" /> : <Download className="h-4 w-4" />}
          </RowButton>
        ) : null}
        <RowButton title={isRetrying ? 'Retrying...' : 'Delete'} disabled={isRetrying} onClick={() => setDeleteOpen(true)}>
          <Trash className="h-4 w-4" />
        </RowButton>
      </div>
      {/* Mounted while asked for only: a list of thousands of rows holds no thousand dialogs. It renders
          elsewhere in the page, but its clicks still bubble through this row in React. */}
      {deleteOpen ? (
      <div className="contents" onClick={(event) => event.stopPropagation()}>
        <DeleteRecordingDialog
          isOpen={deleteOpen}
          onClose={() => setDeleteOpen(false)}
          onConfirm={() => {
            if (!isRetrying) onDelete(recording.id);
          }}
          filename={recording.filename}
        />
      </div>
      ) : null}
    </div>
  );
});
