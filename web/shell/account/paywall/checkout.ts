import { openInBrowser } from '../external-link';
import { apiFetch } from '../../session';
import type { PackSize } from './offers';

export const CHECKOUT_FAILED_ALERT = 'Failed to create checkout. Please try again.';

const isWebAddress = (value: unknown): value is string =>
  typeof value === 'string' && (value.startsWith('https://') || value.startsWith('http://'));

/**
 * Asks the service for the checkout page of a top-up pack and opens it in the system browser. Only an http(s)
 * address is handed on: anything else the service answers is a failed checkout, shown as the alert.
 */
export async function startTopUpCheckout(plan: string, size: PackSize): Promise<void> {
  try {
    console.log('🔵 Sending request to /api/polar/checkout...');
    const response = await apiFetch('/api/polar/checkout', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ productType: 'topup', plan, size }),
    });
    console.log('🔵 Response status:', response.status);
    const data = (await response.json()) as { url?: unknown; error?: unknown } | null;
    console.log('🔵 Response data:', data);
    if (isWebAddress(data?.url)) {
      console.log('🔵 Opening checkout:', data.url);
      openInBrowser(data.url);
      return;
    }
    console.error('❌ Checkout error:', data?.url ? `not a web address: ${String(data.url)}` : data?.error);
    window.alert(CHECKOUT_FAILED_ALERT);
  } catch (error) {
    console.error('❌ Checkout error:', error);
    window.alert(CHECKOUT_FAILED_ALERT);
  }
}
