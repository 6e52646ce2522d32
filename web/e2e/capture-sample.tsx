// A page of the browser tests' own build only: the capture views' options row and the insufficient-time paywall
// as a view composes them, over the signed-in user's balance from the local service, so that their layout, the
// language select and the paywall's wording can be checked where layout is real.
//   capture-sample.html?show=options[&card=<width in px>]
//   capture-sample.html?show=paywall&duration=90&remaining=30&file=talk.mp3
import '../shell/theme.css';

import { useState } from 'react';
import { createRoot } from 'react-dom/client';

import { CaptureLayout, TranscriptionOptions, useAutoOpen } from '../capture/options';
import { InsufficientTimeDialog } from '../capture/views/notices';
import { BalanceProvider, planOf, useBalance } from '../shell/account/balance';
import { restoreSession } from '../shell/session';

const query = new URLSearchParams(location.search);

function Options() {
  const { autoOpen, setAutoOpen } = useAutoOpen();
  return (
    <div className="@container h-full rounded-lg bg-muted p-4" data-card="">
      <CaptureLayout
        capture={<div className="h-40 rounded-lg border-4 border-dashed border-muted-foreground/20" />}
        options={<TranscriptionOptions autoOpen={autoOpen} onAutoOpenChange={setAutoOpen} />}
      />
    </div>
  );
}

function Paywall() {
  const { balance, loading } = useBalance();
  const [open, setOpen] = useState(true);
  if (loading) return null;
  return (
    <InsufficientTimeDialog
      isOpen={open}
      onClose={() => setOpen(false)}
      fileDuration={Number(query.get('duration') ?? 0)}
      remainingTime={Number(query.get('remaining') ?? 0)}
      fileName={query.get('file') ?? ''}
      userPlan={planOf(balance)}
    />
  );
}

function Sample() {
  const width = query.get('card');
  return (
    <BalanceProvider>
      <div className="p-6" style={width ? { width: `${width}px` } : {}}>
        {query.get('show') === 'paywall' ? <Paywall /> : <Options />}
      </div>
    </BalanceProvider>
  );
}

void restoreSession().then(() => {
  createRoot(document.getElementById('root') as HTMLElement).render(<Sample />);
});
