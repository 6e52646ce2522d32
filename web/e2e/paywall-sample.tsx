// A page of the browser tests' own build only: the limit paywall over the signed-in user's balance, as a capture
// or library view opens it (?limit=transcription|ai_credits, &insufficient=1), so that its offers can be seen
// and driven against the local service without the view that would open it.
import '../shell/theme.css';

import { useState } from 'react';
import { createRoot } from 'react-dom/client';

import { BalanceProvider, planOf, useBalance } from '../shell/account/balance';
import { LimitReachedDialog, type LimitType } from '../shell/account/paywall';
import { restoreSession } from '../shell/session';
import { Toaster } from '../shell/toast';

const query = new URLSearchParams(location.search);

function Paywall() {
  const { balance, loading } = useBalance();
  const [open, setOpen] = useState(true);
  if (loading) return null;
  return (
    <>
      <button onClick={() => setOpen(true)}>open the paywall</button>
      <LimitReachedDialog
        isOpen={open}
        onClose={() => setOpen(false)}
        limitType={(query.get('limit') ?? 'transcription') as LimitType}
        userPlan={planOf(balance)}
        isInsufficient={query.get('insufficient') === '1'}
      />
    </>
  );
}

void restoreSession().then(() => {
  createRoot(document.getElementById('root')!).render(
    <BalanceProvider>
      <Paywall />
      <Toaster />
    </BalanceProvider>,
  );
});
