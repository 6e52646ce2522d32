// The analytics client and its provider are imported from './analytics' by the signed-in screen alone, so
// that the analytics SDK stays out of the start-up chunk.
export { AppErrorBoundary } from './app-error-boundary';
export { CrashReporterBoundary } from './crash-reporter-boundary';
export {
  captureException,
  getPlatform,
  IGNORE_ERRORS,
  initCrashReporting,
  isIgnorableError,
  reportFeatureError,
} from './crash';
export type { CaptureContext, Platform } from './crash';
