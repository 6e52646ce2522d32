import { apiFetch } from '../../session';

/**
 * Reports a step of a paywall to the service's funnel and returns at once. Nothing waits for the request and
 * nothing is shown or logged when it fails.
 */
export function trackFunnelEvent(event: string, meta: Record<string, unknown>): void {
  // The caller's keys keep their order and "client" comes last, also when the caller gave one of its own.
  const { client: _own, ...rest } = meta;
  let body: string;
  try {
    body = JSON.stringify({ event, meta: { ...rest, client: 'desktop' } });
  } catch {
    return;
  }
  apiFetch('/api/funnel', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).catch(() => {});
}
