import posthog, { type Properties } from 'posthog-js';
import { PostHogProvider } from 'posthog-js/react';
import { useEffect, type ReactNode } from 'react';

import { ANALYTICS_API_HOST, ANALYTICS_PROJECT_KEY } from '../config';

/**
 * The one analytics client. Without a project key it is never configured and every call does nothing, so
 * that development and test builds send nothing anywhere.
 */
export const analytics = {
  configure(): void {
    if (!ANALYTICS_PROJECT_KEY) return;
    // The SDK keeps its first configuration; a repeated one changes nothing.
    posthog.init(ANALYTICS_PROJECT_KEY, {
      api_host: ANALYTICS_API_HOST,
      persistence: 'memory',
      autocapture: true,
      capture_pageview: false,
      capture_pageleave: false,
    });
  },
  get configured(): boolean {
    return Boolean(ANALYTICS_PROJECT_KEY) && posthog.__loaded;
  },
  register(properties: Properties): void {
    if (analytics.configured) posthog.register(properties);
  },
  identify(distinctId: string, personProperties: Properties): void {
    if (analytics.configured) posthog.identify(distinctId, personProperties);
  },
  /** Fire and forget. */
  capture(event: string, properties?: Properties): void {
    if (analytics.configured) posthog.capture(event, properties);
  },
};

export interface AnalyticsProviderProps {
  userId: string;
  email: string;
  plan: string;
  children: ReactNode;
}

/** Configures and identifies once per mount of the signed-in screen; later property changes do not repeat it. */
export function AnalyticsProvider({ userId, email, plan, children }: AnalyticsProviderProps) {
  useEffect(() => {
    analytics.configure();
    analytics.register({ platform: 'desktop' });
    analytics.identify(userId, { email, plan, platform: 'desktop' });
    analytics.capture('app_opened', { platform: 'desktop' });
  }, []);
  return <PostHogProvider client={posthog}>{children}</PostHogProvider>;
}
