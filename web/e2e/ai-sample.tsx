// A page of the browser tests' own build only: the transcript toolbar's translation, versions and share controls
// as the editor hosts them, over the signed-in session and the real balance, with the selected transcript's
// text shown plainly where the editor would show it. The tests select a transcript through the test hooks, as
// a click on its row would.
import '../shell/theme.css';

import { createRoot } from 'react-dom/client';

import { ShareControl } from '../library/share';
import { TranscriptVersionSelect, TranslateControls } from '../library/versions';
import { BalanceProvider } from '../shell/account/balance';
import { restoreSession } from '../shell/session';
import { useTranscriptStore } from '../shell/store';
import { installTestHooks } from '../shell/test-hooks';
import { Toaster } from '../shell/toast';

function Toolbar() {
  const selected = useTranscriptStore((state) => state.selectedTranscript);
  const translating = useTranscriptStore((state) => (selected ? state.translatingIds.has(selected.id) : false));
  const usable = Boolean(selected?.transcript_text);
  return (
    <div className="@container flex flex-col gap-3 p-4 text-foreground">
      <div className="flex flex-wrap items-center gap-2">
        <TranslateControls transcript={selected} usable={usable} translating={translating} saveBeforeTranslation={async () => {}} />
        <ShareControl transcript={selected} usable={usable} onShare={async () => {}} />
      </div>
      <pre data-view="sample-text" className="whitespace-pre-wrap text-sm">
        {selected?.transcript_text ?? ''}
      </pre>
      <TranscriptVersionSelect disabled={!usable} side="top" />
    </div>
  );
}

installTestHooks();

void restoreSession().then(() => {
  createRoot(document.getElementById('root')!).render(
    <BalanceProvider>
      <Toolbar />
      <Toaster />
    </BalanceProvider>,
  );
});
