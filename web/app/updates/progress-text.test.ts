import { describe, expect, it } from 'vitest';

import { downloadProgressText, megabytes } from './progress-text';

const MIB = 1_048_576;

describe('the download progress', () => {
  it.each([
    [5 * MIB, 10 * MIB, 'Downloading: 50% (5.0 / 10.0 MB)'],
    [12.3 * MIB, 29 * MIB, 'Downloading: 42% (12.3 / 29.0 MB)'],
    // A true half rounds up; 29 of 200 bytes is 14.5 %, which the binary quotient 0.145 * 100 misses.
    [29, 200, 'Downloading: 15% (0.0 / 0.0 MB)'],
    [1, 200, 'Downloading: 1% (0.0 / 0.0 MB)'],
    [10 * MIB, 10 * MIB, 'Downloading: 100% (10.0 / 10.0 MB)'],
    [3 * MIB, 0, 'Downloading: 3.0 MB'],
  ])('%d of %d bytes reads %j', (received, total, text) => {
    expect(downloadProgressText(received, total)).toBe(text);
  });

  it.each([
    [0, '0.0'],
    [0.05 * MIB, '0.1'],
    [0.05 * MIB - 1, '0.0'],
    [1.25 * MIB, '1.3'],
    [1023 * MIB, '1023.0'],
  ])('writes %d bytes as %s MB, halves up', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });
});
