import * as Sentry from '@sentry/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { getPlatform, IGNORE_ERRORS, initCrashReporting, isIgnorableError, reportFeatureError } from './crash';

vi.mock('@sentry/react', () => ({ init: vi.fn(), captureException: vi.fn() }));

const offline = (isOffline: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(!isOffline);

function withFields(message: string, fields: Record<string, unknown>): Error {
  return Object.assign(new Error(message), fields);
}

afterEach(() => vi.mocked(Sentry.captureException).mockClear());

describe('isIgnorableError', () => {
  it.each([
    ['null', null],
    ['an empty text', ''],
    ['zero', 0],
    ['an AbortError', new DOMException('The operation was aborted.', 'AbortError')],
    ['an AbortSignalAbortError', withFields('x', { name: 'AbortSignalAbortError' })],
    ['code 20 as a number', withFields('x', { code: 20 })],
    ['code ABORT_ERR', withFields('x', { code: 'ABORT_ERR' })],
    ['a dropped connection', withFields('socket', { code: 'ECONNRESET' })],
    ['an aborted connection', withFields('socket', { code: 'ECONNABORTED' })],
    ['no AI credits', new Error('Insufficient AI credits')],
    ['an abort in capitals', new Error('The REQUEST WAS ABORTED by the client')],
    ['a plain text abort', 'signal is aborted without reason'],
    ['the user aborting', new Error('The user aborted a request.')],
  ])('ignores %s', (_case, error) => {
    offline(false);
    expect(isIgnorableError(error)).toBe(true);
  });

  it.each([
    ['a failed request', new TypeError('Failed to fetch')],
    ['code 20 as a text', withFields('x', { code: '20' })],
    ['a plain text', 'Only http(s) URLs are allowed'],
  ])('reports %s while on line', (_case, error) => {
    offline(false);
    expect(isIgnorableError(error)).toBe(false);
  });

  it('ignores everything while the web view is offline', () => {
    offline(true);
    expect(isIgnorableError(new Error('boom'))).toBe(true);
  });
});

describe('reportFeatureError', () => {
  it('reports a real failure with its tags and details, and nothing for an ignorable one', () => {
    offline(false);
    const error = new Error('translation service exploded');
    reportFeatureError('translate', error, { transcriptId: 't1', language: 'de' });
    reportFeatureError('chat', new Error('Insufficient AI credits'), {});
    expect(vi.mocked(Sentry.captureException).mock.calls).toEqual([
      [error, { tags: { feature: 'translate', source: 'desktop' }, extra: { transcriptId: 't1', language: 'de' } }],
    ]);
  });

  it('swallows a failure of the reporter itself', () => {
    offline(false);
    vi.mocked(Sentry.captureException).mockImplementationOnce(() => {
      throw new Error('sdk broke');
    });
    expect(() => reportFeatureError('summarize', new Error('x'), {})).not.toThrow();
  });
});

describe('initCrashReporting', () => {
  it('configures the reporter once with its tag, no personal data and the ignore list in order', () => {
    initCrashReporting();
    expect(Sentry.init).toHaveBeenCalledWith({
      dsn: '',
      environment: 'production',
      enabled: true,
      initialScope: { tags: { platform: getPlatform() } },
      sendDefaultPii: false,
      ignoreErrors: [...IGNORE_ERRORS],
    });
  });

  // How the reporter matches its list: a text entry anywhere in the text, a pattern anywhere, case-sensitive.
  const dropped = (text: string) =>
    IGNORE_ERRORS.some((entry) => (typeof entry === 'string' ? text.includes(entry) : entry.test(text)));

  it.each([
    ['TypeError: Failed to fetch asset://localhost/%2Frec%2Fa.mp3', true],
    ['Error: 403 on http://asset.localhost/x.mp3', true],
    ['AbortError: anything at all', true],
    ['Non-Error promise rejection captured with value: Only http(s) URLs are allowed', true],
    ['ResizeObserver loop completed with undelivered notifications.', true],
    ['TypeError: Failed to fetch', false],
    ['TypeError: failed to fetch ASSET://LOCALHOST', false],
  ])('drops %j: %s', (text, expected) => {
    expect(dropped(text)).toBe(expected);
  });
});

describe('getPlatform', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Linux-ish', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'mac'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', 'unknown'],
  ])('reads %j as %s', (userAgent, platform) => {
    expect(getPlatform(userAgent)).toBe(platform);
  });
});
