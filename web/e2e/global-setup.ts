import type { TestProject } from 'vitest/node';

import { buildPage, startLocalService } from './harness';

declare module 'vitest' {
  export interface ProvidedContext {
    serviceOrigin: string;
    dist: string;
  }
}

// One local service and one test build of the page for every browser test file.
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const service = await startLocalService();
  try {
    project.provide('serviceOrigin', service.origin);
    project.provide('dist', await buildPage(service.origin));
  } catch (error) {
    await service.stop();
    throw error;
  }
  return () => service.stop();
}
