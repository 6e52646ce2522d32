import { useEffect, useState } from 'react';

import { SERVICE_ORIGIN } from '../../shell/config';

export const HEALTH_PROBE_INTERVAL_MS = 30_000;

/** The maintenance flag of a health answer: any value of `maintenance` but false, 0, "" or null (or none) sets it. */
export function maintenanceOf(body: unknown): boolean {
  if (typeof body !== 'object' || body === null) return false;
  return Boolean((body as Record<string, unknown>)['maintenance']);
}

/**
 * Whether the service says it is under maintenance: asked at mount and every 30 s with a plain request, read
 * whatever the status. A probe that fails or answers something that is not JSON leaves the flag as it was.
 */
export function useMaintenanceFlag(): boolean {
  const [underMaintenance, setUnderMaintenance] = useState(false);
  useEffect(() => {
    let alive = true;
    const probe = async () => {
      try {
        const body: unknown = await (await fetch(`${SERVICE_ORIGIN}/api/health`)).json();
        if (alive) setUnderMaintenance(maintenanceOf(body));
      } catch {
        // Never a reason to show the maintenance screen.
      }
    };
    void probe();
    const timer = setInterval(() => void probe(), HEALTH_PROBE_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);
  return underMaintenance;
}
