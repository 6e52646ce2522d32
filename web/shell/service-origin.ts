/** The local development service (tools/local-service), which the native sign-in server also defaults to. */
export const LOCAL_SERVICE_ORIGIN = 'http://127.0.0.1:4780';

/**
 * The service origin of a build setting: scheme and host without a trailing slash, the local service when the
 * setting is empty. The browser opener accepts nothing but http(s), and the sign-in page is opened through it.
 */
export function serviceOriginFrom(setting: string | undefined): string {
  const origin = (setting ?? '').trim().replace(/\/+$/, '');
  if (origin === '') return LOCAL_SERVICE_ORIGIN;
  if (!/^https?:\/\/[^/?#\s]+$/.test(origin)) {
    throw new Error(`VITE_SERVICE_ORIGIN must be https:// or http:// and a host, nothing after it: ${origin}`);
  }
  return origin;
}
