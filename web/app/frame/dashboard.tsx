import { useEffect, useState } from 'react';

import { MicControls, SystemAudio, UploadZone, type RecorderState } from '../../capture/views';
import { AIFeaturesPanel } from '../../library/ai/ai-features-panel';
import { TranscriptEditor } from '../../library/editor/transcript-editor';
import { RecordingsList } from '../../library/list/recordings-list';
import { AudioPlayer, getTranscriptAudioSource, useWaveformPlayer } from '../../library/player';
import { planOf, useBalance } from '../../shell/account/balance';
import { Announcements } from '../../shell/account/notices/announcements';
import { WelcomeBackDialog } from '../../shell/account/notices/welcome-back-dialog';
import { cn } from '../../shell/kit/cn';
import { useTranscriptStore } from '../../shell/store';
import { AccuracyBanner, BannerSpacer } from './accuracy-banner';
import { useDashboardTab, type DashboardTab } from './dashboard-tab';
import { SectionCard } from './section-card';

const CAPTURE_TITLES: Record<DashboardTab, string> = {
  upload: 'Files',
  microphone: 'Microphone audio',
  systemAudio: 'Live recording',
};

const PLAYER_MOUNT = 'desktop';

// In a tall, wide window the capture slot and the player column share the card as 30 to 70, as flex bases: the
// slot never shrinks below its view, which a fixed height would cut off (the options row and the start buttons
// lie at its bottom), and the player column gives way to it, since the list scrolls inside its own box anyway.
const CAPTURE_SLOT = 'mb-4 shrink-0 xl:mb-5 [@media(min-width:1280px)_and_(min-height:800px)]:basis-[30%]';
const PLAYER_COLUMN =
  'flex min-h-0 flex-1 flex-col gap-4 xl:gap-6 [@media(min-width:1280px)_and_(min-height:800px)]:grow-0 [@media(min-width:1280px)_and_(min-height:800px)]:basis-[70%]';

const TRANSCRIPT_TABS = [
  { id: 'editor', label: 'Editor', content: <TranscriptEditor /> },
  { id: 'ai-features', label: 'AI (Summarize & Ask)', content: <AIFeaturesPanel /> },
];

function RecordingDot({ state }: { state: RecorderState }) {
  if (state === 'idle') return null;
  return (
    <span
      aria-hidden="true"
      data-recording-dot=""
      className={cn('mic-recording-dot h-2 w-2 rounded-full', state === 'recording' && 'mic-recording-dot--active')}
    />
  );
}

/** The working view: the capture card with the player and the list, the transcript card, the plan note. */
export function Dashboard() {
  const { activeTab } = useDashboardTab();
  const { balance, loading } = useBalance();
  // Only what the card shows of the selection: opening another transcript then renders the editor and the list,
  // not the whole dashboard around them.
  const source = useTranscriptStore((state) => getTranscriptAudioSource(state.selectedTranscript));
  const hasTranscript = useTranscriptStore((state) => Boolean(state.selectedTranscript?.transcript_text));
  const setPlayerControls = useTranscriptStore((state) => state.setPlayerControls);
  const [micState, setMicState] = useState<RecorderState>('idle');
  const [systemState, setSystemState] = useState<RecorderState>('idle');

  const plan = planOf(balance);
  const player = useWaveformPlayer(source);

  // The controls keep one identity for the player's life: published once, withdrawn when the dashboard goes.
  useEffect(() => {
    setPlayerControls(player.controls);
    return () => setPlayerControls(null);
  }, [player.controls, setPlayerControls]);
  useEffect(() => {
    player.setActiveMount(PLAYER_MOUNT);
  });

  const shownState = activeTab === 'microphone' ? micState : activeTab === 'systemAudio' ? systemState : 'idle';
  const box = (tab: DashboardTab) => cn('h-full', activeTab !== tab && 'hidden');

  return (
    <div className="flex h-full flex-col overflow-hidden">
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto">
        <div className="grid min-h-[560px] flex-1 grid-cols-1 gap-2 md:grid-cols-2 lg:gap-3 [@media(min-width:1024px)_and_(min-height:750px)]:gap-6">
          <SectionCard
            variant="with-header"
            title={CAPTURE_TITLES[activeTab]}
            headerColor="bg-transparent"
            action={<RecordingDot state={shownState} />}
            className="@container h-full max-h-full bg-muted"
            contentClassName="flex flex-col gap-4"
          >
            <div className={CAPTURE_SLOT}>
              <div className={box('upload')}>
                <UploadZone isMobile={false} />
              </div>
              <div className={box('microphone')}>
                <MicControls isMobile={false} onRecordingStateChange={setMicState} />
              </div>
              <div className={box('systemAudio')}>
                <SystemAudio onRecordingStateChange={setSystemState} />
              </div>
            </div>
            <div className={PLAYER_COLUMN}>
              <AudioPlayer
                mountKey={PLAYER_MOUNT}
                registerMount={player.registerMount}
                audioUrl={source}
                hasTranscript={hasTranscript}
                isPlaying={player.isPlaying}
                currentTime={player.currentTime}
                duration={player.duration}
                isLoading={player.isLoading}
                onTogglePlayPause={player.togglePlayPause}
              />
              <div className="min-h-0 flex-1">
                <RecordingsList />
              </div>
            </div>
          </SectionCard>
          <SectionCard
            variant="with-tabs"
            tabs={TRANSCRIPT_TABS}
            headerColor="bg-primary/10"
            className="@container h-full max-h-full bg-muted"
          />
        </div>
        {!loading && <AccuracyBanner plan={plan} />}
      </div>
      {loading && <BannerSpacer />}
      <WelcomeBackDialog />
      <Announcements />
    </div>
  );
}
