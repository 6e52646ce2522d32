import { describe, expect, it } from 'vitest';

import { accountHoldTexts, formatCredits, formatTimeLeft, planActivation } from './balance-texts';

const t = '\u2009';

describe('the time left', () => {
  it.each([
    [125, `2${t}h 5${t}m`],
    [45, `45${t}m`],
    [60, `1${t}h 0${t}m`],
    [0, `0${t}m`],
    [59.5, `59.5${t}m`],
    // The remainder of 61.7 by 60 is 1.7000000000000028 in binary arithmetic.
    [61.7, `1${t}h 1.7${t}m`],
    [1234.56, `20${t}h 34.56${t}m`],
    [90.123456789, `1${t}h 30.123456789${t}m`],
    [0.0000001, `0.0000001${t}m`],
  ])('reads %d minutes as %j', (minutes, text) => {
    expect(formatTimeLeft(minutes)).toBe(text);
  });
});

describe('the AI credits', () => {
  it.each([
    [25, '25'],
    [12.34, '12.3'],
    [7.46, '7.5'],
    [7.45, '7.5'],
    [0.15, '0.2'],
    [0, '0'],
  ])('reads %d as %j', (credits, text) => {
    expect(formatCredits(credits)).toBe(text);
  });
});

describe('the account-hold texts', () => {
  it('give the review texts for "review" and the free-hour texts for any other reason', () => {
    expect(accountHoldTexts('review').title).toBe('Your account is under review');
    for (const reason of [undefined, '', 'pending', null]) {
      expect(accountHoldTexts(reason)).toEqual({
        title: 'Your free hour is on its way',
        description: 'Your free 1 hour of transcription and 25 AI credits will be added 24 hours after sign-up.',
        tooltip: 'Your free hour and 25 AI credits arrive 24 hours after sign-up',
      });
    }
  });
});

describe('the plans a trial turns into', () => {
  it.each([
    ['wren', { name: 'Wren', hours: 5 }],
    ['kite', { name: 'Kite', hours: 20 }],
    ['heron', undefined],
    ['plover', undefined],
    ['constructor', undefined],
    [undefined, undefined],
  ])('%s', (plan, activation) => {
    expect(planActivation(plan)).toEqual(activation);
  });
});
