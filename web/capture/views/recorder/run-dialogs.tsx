// The dialogs that a transcription run opens in the view that started it: the long-file question, the
// insufficient-time paywall and the limit paywall. Each view holds its own.
import { useCallback, useState, type ReactElement } from 'react';

import { LimitReachedDialog } from '../../../shell/account/paywall';
import type { TimeShortfallDialog } from '../../pipeline';
import { InsufficientTimeDialog, LongFileConfirmDialog, useLongFileQuestion } from '../notices';

export interface RunDialogs {
  askLongFile: () => Promise<boolean>;
  showTimeShortfall: (values: TimeShortfallDialog) => void;
  showLimit: () => void;
  /** The dialogs, to be rendered by the view. */
  element: (userPlan: string) => ReactElement;
}

const NO_SHORTFALL: TimeShortfallDialog = { fileName: '', fileDuration: 0, remainingTime: 0 };

export function useRunDialogs(): RunDialogs {
  const longFile = useLongFileQuestion();
  const [limitOpen, setLimitOpen] = useState(false);
  const [shortfall, setShortfall] = useState<{ open: boolean; values: TimeShortfallDialog }>({ open: false, values: NO_SHORTFALL });

  const showTimeShortfall = useCallback((values: TimeShortfallDialog) => setShortfall({ open: true, values }), []);
  const showLimit = useCallback(() => setLimitOpen(true), []);

  const element = (userPlan: string) => (
    <>
      <LongFileConfirmDialog {...longFile.dialog} />
      <InsufficientTimeDialog
        isOpen={shortfall.open}
        onClose={() => setShortfall({ open: false, values: NO_SHORTFALL })}
        fileName={shortfall.values.fileName}
        fileDuration={shortfall.values.fileDuration}
        remainingTime={shortfall.values.remainingTime}
        userPlan={userPlan}
      />
      <LimitReachedDialog isOpen={limitOpen} onClose={() => setLimitOpen(false)} limitType="transcription" userPlan={userPlan} />
    </>
  );

  return { askLongFile: longFile.ask, showTimeShortfall, showLimit, element };
}
