import * as Sentry from '@sentry/react';

import { CRASH_REPORT_DSN } from '../config';

export type Platform = 'windows' | 'mac' | 'linux' | 'unknown';

/** The platform tag of every crash report, from the web view's user agent. */
export function getPlatform(userAgent: string = navigator.userAgent): Platform {
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'mac';
  if (userAgent.includes('Linux')) return 'linux';
  return 'unknown';
}

/**
 * Events that are never worth a report. Loads through the asset protocol fail or are refused when a local file
 * is gone (both address forms); aborts, resize-observer noise, and rejections with plain values, which is how
 * host commands fail, are dropped too.
 */
export const IGNORE_ERRORS: ReadonlyArray<string | RegExp> = [
  /Failed to fetch.*asset[.:/]/,
  /403.*asset[.:/]/,
  /asset[.:/].*403/,
  /asset:\/\/localhost/,
  /asset\.localhost/,
  /Failed to fetch asset/,
  'AbortError: Fetch is aborted',
  /AbortError/,
  'ResizeObserver loop limit exceeded',
  'ResizeObserver loop completed with undelivered notifications',
  'Non-Error exception captured',
  'Non-Error promise rejection captured',
];

/** Configures the crash reporter; called once, before the interface first renders. No DSN, nothing is sent. */
export function initCrashReporting(): void {
  Sentry.init({
    dsn: CRASH_REPORT_DSN,
    environment: 'production',
    enabled: true,
    initialScope: { tags: { platform: getPlatform() } },
    sendDefaultPii: false,
    ignoreErrors: [...IGNORE_ERRORS],
  });
}

const IGNORABLE_TEXTS = [
  'insufficient ai credits',
  'request was aborted',
  'the user aborted a request',
  'aborted by user',
  'signal is aborted',
];

function field(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[name] : undefined;
}

/** True for a failure that is not worth a report: aborts, dropped connections, no AI credits, being offline. */
export function isIgnorableError(error: unknown): boolean {
  if (!error) return true;
  const name = field(error, 'name') ?? '';
  if (name === 'AbortError' || name === 'AbortSignalAbortError') return true;
  const code = field(error, 'code') ?? '';
  // 20 is the legacy DOMException code of an abort, and it only ever comes as a number.
  if (code === 'ABORT_ERR' || code === 20 || code === 'ECONNRESET' || code === 'ECONNABORTED') return true;
  const message = field(error, 'message');
  const text = String(message !== undefined && message !== null ? message : error).toLowerCase();
  if (IGNORABLE_TEXTS.some((ignorable) => text.includes(ignorable))) return true;
  return !navigator.onLine;
}

/** Reports a failure that a feature has handled itself. Never throws and never waits. */
export function reportFeatureError(feature: string, error: unknown, extra: Record<string, unknown> = {}): void {
  if (isIgnorableError(error)) return;
  try {
    Sentry.captureException(error, { tags: { feature, source: 'desktop' }, extra });
  } catch {
    // A report that cannot be made must not become the caller's failure.
  }
}

/** What a crash report carries beside the error: tags to count it by, and details to read. */
export interface CaptureContext {
  tags?: Record<string, string | undefined>;
  extra?: Record<string, unknown>;
}

/** Hands one error to the crash reporter as it is (the reporter itself drops aborts). */
export function captureException(error: unknown, context: CaptureContext = {}): void {
  Sentry.captureException(error, context);
}
