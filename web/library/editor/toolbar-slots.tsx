// The transcript toolbar's translation, versions and share controls, as the editor hosts them: translation and
// versions live in ../versions, sharing in ../share.
import type { SelectedTranscript } from '../../shell/store';
import { ShareControl } from '../share';
import { TranscriptVersionSelect, TranslateControls } from '../versions';

export { ShareControl, TranslateControls };

export interface VersionsSelectProps {
  transcript: SelectedTranscript | null;
  usable: boolean;
}

export function VersionsSelect({ usable }: VersionsSelectProps) {
  return <TranscriptVersionSelect disabled={!usable} side="top" />;
}
