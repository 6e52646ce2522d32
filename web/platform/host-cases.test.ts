// The cases that the native tests run against the real program (tests/native/host_cases_test.cpp), run here
// against the fake host, so that the page's tests stand on the host's real answers.
import { describe, expect, it } from 'vitest';

import cases from '../../tests/shared/host-cases.json';
import { createFakeHost } from './fake-host';

interface HostCase {
  cmd: string;
  args: Record<string, unknown>;
  expect: { value: unknown } | { error: string };
}

describe('the fake host answers the shared host cases as the program does', () => {
  it.each((cases as HostCase[]).map((c) => [c.cmd, JSON.stringify(c.args), c] as const))(
    '%s %s',
    async (_cmd, _args, c) => {
      const outcome = createFakeHost().invoke(c.cmd, c.args);
      if ('error' in c.expect) await expect(outcome).rejects.toBe(c.expect.error);
      else await expect(outcome).resolves.toEqual(c.expect.value);
    },
  );
});
