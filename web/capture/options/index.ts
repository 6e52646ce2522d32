export { AUTO_OPEN_KEY, useAutoOpen } from './auto-open';
export type { AutoOpen } from './auto-open';
export { LanguageSelect } from './language-select';
export type { LanguageSelectProps } from './language-select';
export {
  ALL_TRANSCRIPTION_LANGUAGES,
  FALLBACK_PROVIDER_LANGUAGES,
  FEATURED_LANGUAGE_CODES,
  TRANSCRIPTION_LANGUAGES,
  TRANSLATION_LANGUAGES,
} from './languages';
export type { LanguageOption } from './languages';
export {
  fetchProviderLanguages,
  isLanguageList,
  languageOptions,
  PROVIDER_CACHE_TTL_MS,
  PROVIDER_LANGUAGES_KEY,
  readCachedProviderLanguages,
} from './provider-languages';
export { chooseLabelSet, SegmentedControl } from './segmented-control';
export type { SegmentedControlProps, SegmentOption } from './segmented-control';
export { SpeakersPaywallDialog } from './speakers-paywall-dialog';
export type { SpeakersPaywallDialogProps } from './speakers-paywall-dialog';
export { CaptureLayout, LANGUAGE_HINT, TranscriptionOptions } from './transcription-options';
export type { CaptureLayoutProps, TranscriptionOptionsProps } from './transcription-options';
export {
  currentRunOptions,
  DIARIZATION_KEY,
  LANGUAGE_PREFERENCE_KEY,
  OUTPUT_FORMAT_KEY,
  planHasSpeakerDetection,
  useTranscriptionSettings,
} from './transcription-settings';
export type { TranscriptionSettings } from './transcription-settings';
