import { describe, expect, it } from 'vitest';

import type { Balance } from '../balance';
import { packHours, paywallOffer, paywallTexts, resetDateText, TOP_UP_PACKS, type PaywallSituation } from './offers';

// Noon UTC, so that the date is March 5 in every time zone the tests may run in.
const RESET = { usage_cycle: { reset_date: '2025-03-05T12:00:00Z' } };
const TRIAL = { trial_ends_at: '2025-03-01T00:00:00Z' };

const situation = (
  userPlan: string,
  balance: Partial<Balance> | null,
  limitType = 'transcription',
  isInsufficient = false,
): PaywallSituation => ({ userPlan, balance: balance as Balance | null, limitType, isInsufficient });

describe('the offer per plan and trial state', () => {
  it.each([
    ['kite, no trial', situation('kite', RESET), 'topup'],
    ['heron, no trial', situation('heron', {}), 'topup'],
    ['kite in a trial', situation('kite', TRIAL), 'activate'],
    ['kite, unpaid', situation('kite', { trial_unpaid: true }), 'none'],
    ['kite, cancelled trial', situation('kite', { ...TRIAL, trial_cancelled: true }), 'none'],
    ['wren in a trial', situation('wren', TRIAL), 'activate'],
    ['wren, no trial', situation('wren', {}), 'upgrade-plan'],
    ['wren, cancelled trial', situation('wren', { ...TRIAL, trial_cancelled: true }), 'upgrade-plan'],
    ['plover, trial offer', situation('plover', { trial_eligible: true }), 'free-trial'],
    ['plover with trial_ends_at: never a running trial', situation('plover', TRIAL), 'upgrade-from'],
    ['plover, no balance yet', situation('plover', null), 'upgrade-from'],
    ['an unknown plan in a trial', situation('eagle', TRIAL), 'activate'],
    ['an unknown plan', situation('eagle', {}), 'none'],
  ])('%s: %s', (_name, given, offer) => {
    expect(paywallOffer(given)).toBe(offer);
  });

  it('adds the hours of the plan and the same credits to each pack', () => {
    expect(TOP_UP_PACKS.map((pack) => [pack.size, packHours(pack, 'kite'), packHours(pack, 'heron'), pack.credits])).toEqual([
      ['small', 5, 2.5, 100],
      ['medium', 10, 5, 250],
      ['large', 20, 10, 500],
    ]);
  });
});

describe('the texts', () => {
  const trialLines = (first: string, last: string) => [first, 'Start a free 7\u2011day trial of Quellary plans', last].join('\n');

  it.each([
    [
      'kite, used up, with a reset date',
      situation('kite', RESET),
      'Monthly limit reached',
      "You've used all your transcription hours for this month. Your limit will reset on March 5, 2025.",
    ],
    [
      'kite, not enough AI credits',
      situation('kite', RESET, 'ai_credits', true),
      'Not enough AI credits',
      "You don't have enough AI credits. Your limit will reset on March 5, 2025.",
    ],
    [
      'heron, AI credits used up, no reset date',
      situation('heron', {}, 'ai_credits'),
      'AI credits exhausted',
      "You've used all your AI credits for this month.",
    ],
    [
      'any other limit type is the AI credits',
      situation('heron', {}, 'credits'),
      'AI credits exhausted',
      "You've used all your AI credits for this month.",
    ],
    [
      'plover, not enough time: the 8-hour sentence and never a date',
      situation('plover', RESET, 'transcription', true),
      'Not enough transcription time',
      "You don't have enough transcription time for this file. With enough balance, Quellary transcribes files up to 8 hours long.",
    ],
    [
      'wren, not enough time: the ending',
      situation('wren', RESET, 'transcription', true),
      'Not enough transcription time',
      "You don't have enough transcription time for this file. Your limit will reset on March 5, 2025.",
    ],
    [
      'plover, used up: no date for the free plan',
      situation('plover', RESET),
      'Monthly limit reached',
      "You've used all your transcription hours for this month.",
    ],
    [
      'wren in a trial',
      situation('wren', { ...TRIAL, ...RESET }),
      'Monthly limit reached',
      "You've used all your transcription hours for this month. Activate the full plan to get its full hours now.",
    ],
    [
      'kite in a trial, AI credits',
      situation('kite', TRIAL, 'ai_credits'),
      'AI credits exhausted',
      "You've used all your AI credits for this month. Activate the full plan to get its full AI credits now.",
    ],
    [
      'kite, unpaid',
      situation('kite', { trial_unpaid: true, ...RESET }),
      'Monthly limit reached',
      "You've used all your transcription hours for this month. The first payment for your plan did not go through. Please check your card in Settings, on the Billing tab.",
    ],
    [
      'kite, cancelled trial: the reset date',
      situation('kite', { ...TRIAL, trial_cancelled: true, ...RESET }),
      'Monthly limit reached',
      "You've used all your transcription hours for this month. Your limit will reset on March 5, 2025.",
    ],
    [
      'plover, trial offer, AI credits used up',
      situation('plover', { trial_eligible: true }, 'ai_credits'),
      'Get more AI credits free for 7 days',
      trialLines("You've used all your AI credits this month.", 'to get more AI credits.'),
    ],
    [
      'plover, trial offer, not enough AI credits',
      situation('plover', { trial_eligible: true }, 'ai_credits', true),
      'Get more AI credits free for 7 days',
      trialLines('You need more AI credits than you have left.', 'to get more AI credits.'),
    ],
    [
      'plover, trial offer, time used up',
      situation('plover', { trial_eligible: true }),
      'Get more transcription time free for 7 days',
      trialLines("You've used all your transcription time this month.", 'to get more transcription time.'),
    ],
    [
      'plover, trial offer, not enough time',
      situation('plover', { trial_eligible: true }, 'transcription', true),
      'Get more transcription time free for 7 days',
      trialLines('You need more transcription time than you have left.', 'to get more transcription time.'),
    ],
    [
      'plover on hold: the hold texts win over the trial offer',
      situation('plover', { trial_eligible: true, free_plan_at: '2025-02-01' }),
      'Your free hour is on its way',
      'Your free 1 hour of transcription and 25 AI credits will be added 24 hours after sign-up.',
    ],
    [
      'plover on hold for review',
      situation('plover', { free_plan_at: '2025-02-01', free_hold_reason: 'review' }, 'ai_credits'),
      'Your account is under review',
      'Quellary allows one account per person, and some accounts need a manual review. If the review confirms this is your only account, your transcription time and AI credits will be added 24 hours after registration.',
    ],
    [
      'a paid plan with free_plan_at: the base texts',
      situation('wren', { free_plan_at: '2025-02-01' }),
      'Monthly limit reached',
      "You've used all your transcription hours for this month.",
    ],
  ])('%s', (_name, given, title, description) => {
    expect(paywallTexts(given)).toEqual({ title, description });
  });

  it('keeps the footer of the trial offer under the hold texts', () => {
    expect(paywallOffer(situation('plover', { trial_eligible: true, free_plan_at: '2025-02-01' }))).toBe('free-trial');
  });

  it('has no reset date for a date it cannot read', () => {
    expect(resetDateText({ usage_cycle: { reset_date: 'soon' } } as Balance)).toBeNull();
    expect(resetDateText(null)).toBeNull();
  });
});
