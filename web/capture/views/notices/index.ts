export { FileTooLargeDialog } from './file-too-large-dialog';
export type { FileTooLargeDialogProps } from './file-too-large-dialog';
export { LongFileConfirmDialog } from './long-file-confirm-dialog';
export type { LongFileConfirmDialogProps } from './long-file-confirm-dialog';
export {
  isFileTooLarge,
  isScreenRecordingPermissionError,
  needsLongFileConsent,
  useLongFileQuestion,
} from './raise-notices';
export type { LongFileQuestion } from './raise-notices';
export { ScreenRecordingPermissionDialog } from './screen-recording-permission-dialog';
export type { ScreenRecordingPermissionDialogProps } from './screen-recording-permission-dialog';
export { InsufficientTimeDialog } from './insufficient-time-dialog';
export type { InsufficientTimeDialogProps } from './insufficient-time-dialog';
export { fileMinutesOf, formatMinutes, noBreakSpaces, resetDateText, shortfallContent } from './insufficient-time-texts';
export type { ShortfallContent, ShortfallFooter, ShortfallSituation } from './insufficient-time-texts';
