// When the capture views raise their notices: the long-file question with its remembered consent, the size
// limit of the file view, and the start errors that mean macOS withheld the screen-recording permission.
import { useCallback, useEffect, useRef, useState } from 'react';

import { DESKTOP_MAX_FILE_SIZE_GB } from '../../native';
import { LONG_FILE_AGREED_KEY, LONG_FILE_SECONDS } from '../../pipeline';

/** More than 3 hours, and no consent stored as exactly "true". */
export function needsLongFileConsent(durationSeconds: number, stored: string | null): boolean {
  return durationSeconds > LONG_FILE_SECONDS && stored !== 'true';
}

/** A size from `getFileSizeMb`, in GB, above the desktop limit. */
export function isFileTooLarge(sizeMb: number): boolean {
  return sizeMb / 1024 > DESKTOP_MAX_FILE_SIZE_GB;
}

/** A start error of the system recording that the permission dialog answers instead of a toast. */
export function isScreenRecordingPermissionError(text: string): boolean {
  const lower = text.toLowerCase();
  return (
    text.includes('PERMISSION_DENIED') ||
    lower.includes('shareable content') ||
    lower.includes('declined') ||
    text.includes('отклонил')
  );
}

export interface LongFileQuestion {
  /** Opens the dialog; resolves with the answer once it is given. */
  ask(): Promise<boolean>;
  /** The props of the view's `LongFileConfirmDialog`. */
  dialog: { isOpen: boolean; onConfirm: (dontShowAgain: boolean) => void; onCancel: () => void };
}

/**
 * The long-file question of one view: one pending answer at a time, forgotten once it is given. A view that goes
 * (the dashboard unmounted) answers "no" to what it was asked and to whatever is asked of it afterwards, so that
 * no run waits for ever on a dialog nobody can see.
 */
export function useLongFileQuestion(): LongFileQuestion {
  const [isOpen, setOpen] = useState(false);
  const pending = useRef<((goOn: boolean) => void) | null>(null);
  const gone = useRef(false);

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      const resolve = pending.current;
      pending.current = null;
      resolve?.(false);
    };
  }, []);

  const answer = useCallback((goOn: boolean) => {
    const resolve = pending.current;
    pending.current = null;
    setOpen(false);
    resolve?.(goOn);
  }, []);

  const ask = useCallback(
    () =>
      new Promise<boolean>((resolve) => {
        if (gone.current) {
          resolve(false);
          return;
        }
        // A question still open when a new one comes is answered "no": its run ends as declined.
        pending.current?.(false);
        pending.current = resolve;
        setOpen(true);
      }),
    [],
  );

  const onConfirm = useCallback(
    (dontShowAgain: boolean) => {
      if (dontShowAgain) {
        try {
          localStorage.setItem(LONG_FILE_AGREED_KEY, 'true');
        } catch {
          // The question comes again next time.
        }
      }
      answer(true);
    },
    [answer],
  );
  const onCancel = useCallback(() => answer(false), [answer]);

  return { ask, dialog: { isOpen, onConfirm, onCancel } };
}
