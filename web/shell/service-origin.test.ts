import { describe, expect, it } from 'vitest';

import { serviceOriginFrom } from './service-origin';

describe('serviceOriginFrom', () => {
  it.each([
    [undefined, 'http://127.0.0.1:4780'],
    ['  ', 'http://127.0.0.1:4780'],
    ['https://service.example.test/', 'https://service.example.test'],
    ['http://127.0.0.1:5000', 'http://127.0.0.1:5000'],
  ])('reads %j as %j', (setting, origin) => {
    expect(serviceOriginFrom(setting)).toBe(origin);
  });

  it.each(['service.example.test', 'ftp://service.example.test', 'https://service.example.test/api', 'https://a b'])(
    'refuses %j',
    (setting) => {
      expect(() => serviceOriginFrom(setting)).toThrow(/VITE_SERVICE_ORIGIN/);
    },
  );
});
