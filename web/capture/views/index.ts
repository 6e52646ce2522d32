export { MicControls } from './mic-controls';
export type { MicControlsProps } from './mic-controls';
export type { RecorderState } from './recorder-state';
export { SystemAudio } from './system-audio';
export type { SystemAudioProps } from './system-audio';
export { UploadZone } from './upload-zone';
export type { UploadZoneProps } from './upload-zone';
