import { useCallback, useEffect, useRef, useState, type ChangeEvent, type RefObject } from 'react';

import { toast } from '../../toast';
import { addPicked, MAX_ATTACHMENTS, type AttachmentRules } from './attachments';

export interface Attachment {
  file: File;
  /** An object URL of the file for a thumbnail, when the picker makes previews. */
  previewUrl: string | null;
}

export interface AttachmentPicker {
  attachments: Attachment[];
  /** Whether the list still takes files. */
  canAdd: boolean;
  /** For the hidden file input. */
  inputRef: RefObject<HTMLInputElement | null>;
  accept: string;
  /** Opens the file chooser. */
  choose: () => void;
  /** The file input's change handler. */
  onPicked: (event: ChangeEvent<HTMLInputElement>) => void;
  remove: (index: number) => void;
  reset: () => void;
}

/**
 * The attachment list of a form, shared by the feedback and support forms: the chooser, the checks with their
 * toasts, removal, and the previews' object URLs, which are released when their file leaves the list, on a
 * reset and when the form unmounts.
 */
export function useAttachmentPicker(rules: AttachmentRules, { previews = false }: { previews?: boolean } = {}): AttachmentPicker {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const inputRef = useRef<HTMLInputElement | null>(null);
  // The list as last set, for the release at unmount.
  const current = useRef<Attachment[]>([]);

  const replace = useCallback((next: Attachment[]) => {
    const kept = new Set(next.map((a) => a.previewUrl));
    for (const old of current.current) if (old.previewUrl && !kept.has(old.previewUrl)) URL.revokeObjectURL(old.previewUrl);
    current.current = next;
    setAttachments(next);
  }, []);

  useEffect(
    () => () => {
      for (const old of current.current) if (old.previewUrl) URL.revokeObjectURL(old.previewUrl);
      current.current = [];
    },
    [],
  );

  const onPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const picked = Array.from(input.files ?? []);
    const outcome = addPicked(current.current.map((a) => a.file), picked, rules);
    if (outcome.refusedType) toast({ ...rules.invalidType, variant: 'destructive' });
    if (outcome.refusedSize) toast({ ...rules.tooLarge, variant: 'destructive' });
    const existing = current.current;
    const added = outcome.files.slice(existing.length).map((file) => ({
      file,
      previewUrl: previews ? URL.createObjectURL(file) : null,
    }));
    if (added.length > 0) replace([...existing, ...added]);
    // Cleared, so that picking the same file again attaches it again.
    input.value = '';
  };

  return {
    attachments,
    canAdd: attachments.length < MAX_ATTACHMENTS,
    inputRef,
    accept: rules.accept,
    choose: () => inputRef.current?.click(),
    onPicked,
    remove: (index) => replace(current.current.filter((_, position) => position !== index)),
    reset: () => replace([]),
  };
}
