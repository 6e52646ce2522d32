import { expect, it } from 'vitest';

import { toast } from './toast-store';

// A file of its own: each test file is a fresh page load.
it('gives the first toast of a page the id "1"', () => {
  expect(toast({ title: 'first' }).id).toBe('1');
  expect(toast({ title: 'second' }).id).toBe('2');
});
