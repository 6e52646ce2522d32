// Translations and versions: the editor's translate controls with their questions, the routine behind them, and
// the select that switches between the versions of a transcript family.
export { RetranslateConfirmDialog, SameLanguageConfirmDialog } from './confirm-dialogs';
export { SelectItemNoCheck } from './select-item-no-check';
export { TranscriptVersionSelect } from './transcript-version-select';
export type { TranscriptVersionSelectProps } from './transcript-version-select';
export { TranslateControls } from './translate-controls';
export type { TranslateControlsProps } from './translate-controls';
export { translateTranscript, translationReadyName } from './translate';
