// Build-time settings (Vite env variables). Every default keeps the program on this machine: the local
// service for the service origin, and no crash-report or analytics target, so that nothing is sent anywhere.
import { serviceOriginFrom } from './service-origin';

const env = import.meta.env;

/** Scheme and host of the online service, without a trailing slash. */
export const SERVICE_ORIGIN = serviceOriginFrom(env.VITE_SERVICE_ORIGIN);
export const CRASH_REPORT_DSN: string = env.VITE_CRASH_REPORT_DSN ?? '';
export const ANALYTICS_PROJECT_KEY: string = env.VITE_ANALYTICS_PROJECT_KEY ?? '';
export const ANALYTICS_API_HOST: string = env.VITE_ANALYTICS_API_HOST ?? '';
/** The plans' starting price, as the upgrade offers name it ("Upgrade from $10/mo"). */
export const STARTING_PRICE: string = env.VITE_STARTING_PRICE || '$10/mo';
/** The price label of each top-up pack. */
export const TOP_UP_PRICE_LABELS = {
  small: env.VITE_TOP_UP_PRICE_SMALL || '$5',
  medium: env.VITE_TOP_UP_PRICE_MEDIUM || '$9',
  large: env.VITE_TOP_UP_PRICE_LARGE || '$16',
} as const;
