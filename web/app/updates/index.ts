export {
  checkForUpdates,
  installUpdate,
  showUpdatePrompt,
  UPDATE_CHECK_INTERVAL_MS,
  UPDATE_FAILED_TIMEOUT_MS,
  UPDATE_PROMPT_TIMEOUT_MS,
} from './update-prompts';
export type { OfferedUpdate } from './update-prompts';
export { downloadProgressText, megabytes } from './progress-text';
