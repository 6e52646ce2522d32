import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { SelectedTranscript } from '../../shell/store';
import type { AiJobStatus } from '../ai/poll-ai-job';
import { translateTranscript, type CreditBalance, type TranslateServices } from './translate';

const SOURCE: SelectedTranscript = { id: 'src-1', language: 'en', transcript_text: 'Hello.', filename: 'talk.mp3' };
const TRANSLATION = {
  id: 'tr-1',
  filename: 'talk.mp3',
  audio_url: 'https://store/a.mp3',
  duration: 0.5,
  language: 'de',
  created_at: '2026-01-01T00:00:00.000Z',
  raw_transcript_with_timestamps: null,
  enable_diarization: true,
  transcript_text: '[de] Hallo.',
  is_translation: true,
  original_transcript_id: 'src-1',
  user_id: 'not copied',
};

type Reply = { status: number; body: unknown } | Error;

interface Setup {
  translate?: Reply[];
  record?: Reply;
  job?: AiJobStatus | Error;
  balance?: CreditBalance | null;
  selected?: SelectedTranscript | null;
  large?: boolean;
  /** Runs while the job is polled: the user acting meanwhile. */
  duringJob?: (world: World) => void;
}

interface World {
  services: TranslateServices;
  selected: SelectedTranscript | null;
  translating: string[][];
  events: string[];
  bodies: unknown[];
  requests: string[];
  fns: Record<string, ReturnType<typeof vi.fn>>;
}

function world(setup: Setup = {}): World {
  const replies = [...(setup.translate ?? [{ status: 200, body: { job_id: 'job-1' } }])];
  const record = setup.record ?? { status: 200, body: { transcript: TRANSLATION } };
  const state: World = {
    selected: setup.selected === undefined ? SOURCE : setup.selected,
    translating: [],
    events: [],
    bodies: [],
    requests: [],
    fns: {},
    services: undefined as unknown as TranslateServices,
  };
  const ids = new Set<string>();
  const fn = <T extends (...args: never[]) => unknown>(name: string, impl: T) => {
    const mock = vi.fn(impl);
    state.fns[name] = mock as unknown as ReturnType<typeof vi.fn>;
    return mock as unknown as T;
  };
  const answer = (reply: Reply) => {
    if (reply instanceof Error) throw reply;
    return new Response(typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body), { status: reply.status });
  };
  state.services = {
    selected: () => state.selected,
    select: fn('select', (transcript: SelectedTranscript) => {
      state.selected = transcript;
    }),
    addTranslatingId: (id) => {
      ids.add(id);
      state.translating.push([...ids]);
    },
    removeTranslatingId: (id) => {
      ids.delete(id);
      state.translating.push([...ids]);
    },
    balance: () => (setup.balance === undefined ? { ai_credits_remaining: 12 } : setup.balance),
    warnLowCredits: fn('warnLowCredits', async () => {}),
    isLarge: () => setup.large === true,
    saveBeforeTranslation: fn('save', async () => {
      state.events.push('save');
    }),
    toast: fn('toast', () => {}),
    capture: (event) => state.events.push(event),
    reportFeatureError: fn('report', () => {}),
    pollAiJobStatus: fn('poll', async () => {
      setup.duringJob?.(state);
      if (setup.job instanceof Error) throw setup.job;
      return setup.job ?? { status: 'completed', result: { transcript_id: 'tr-1', translated_text: '[de] Hallo.' } };
    }),
    request: async (path, init) => {
      state.requests.push(path);
      if (path === '/api/translate-job') {
        state.events.push('request');
        state.bodies.push(JSON.parse(init.body as string));
        return answer(replies.shift() ?? { status: 500, body: {} });
      }
      return answer(record);
    },
    askSameLanguage: fn('askSameLanguage', () => {}),
    askRetranslate: fn('askRetranslate', () => {}),
    openLimitDialog: fn('openLimitDialog', () => {}),
  };
  return state;
}

const run = (state: World, call: Partial<Parameters<typeof translateTranscript>[1]> = {}) =>
  translateTranscript(state.services, { editorReady: true, targetLanguage: 'de', ...call });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('translateTranscript: the checks before anything is sent', () => {
  it.each([
    ['no editor', { editorReady: false }, {}, { title: 'No transcript', description: 'Please select a transcript first' }],
    ['no selection', {}, { selected: null }, { title: 'No transcript', description: 'Please select a transcript first' }],
    ['no target language', { targetLanguage: '' }, {}, { title: 'No language selected', description: 'Please select a target language' }],
  ])('%s: a toast, no request, no event', async (_name, call, setup, toast) => {
    const state = world(setup);
    await run(state, call);
    expect(state.fns['toast']).toHaveBeenCalledWith({ ...toast, variant: 'destructive' });
    expect(state.events).toEqual([]);
  });

  it('a known balance without credits opens the used-up paywall, sends nothing and records no event', async () => {
    const state = world({ balance: { ai_credits_remaining: 0 } });
    await run(state);
    expect(state.fns['openLimitDialog']).toHaveBeenCalledWith(false);
    expect(state.events).toEqual([]);
    expect(state.translating).toEqual([]);
  });

  it('without a loaded balance the translation is sent', async () => {
    const state = world({ balance: null });
    await run(state);
    expect(state.events).toEqual(['translate_clicked', 'save', 'request']);
  });

  it('a large transcript is translated without the silent save', async () => {
    const state = world({ large: true });
    await run(state);
    expect(state.events).toEqual(['translate_clicked', 'request']);
  });

  it('a failed silent save does not stop the translation', async () => {
    const state = world();
    state.services.saveBeforeTranslation = async () => {
      throw new Error('disk full');
    };
    await run(state);
    expect(state.events).toEqual(['translate_clicked', 'request']);
    expect(state.fns['select']).toHaveBeenCalled();
  });
});

describe('translateTranscript: the answers and the job', () => {
  it('sends the source, the target and the source language, selects the finished translation and warns after', async () => {
    const state = world();
    await run(state);
    expect(state.bodies).toEqual([{ transcript_id: 'src-1', target_language: 'de', source_language: 'en' }]);
    expect(state.fns['poll']).toHaveBeenCalledWith('job-1');
    expect(state.requests).toEqual(['/api/translate-job', '/api/transcripts/tr-1']);
    expect(state.selected).toEqual({
      id: 'tr-1',
      filename: 'talk.mp3',
      audio_url: 'https://store/a.mp3',
      duration: 0.5,
      language: 'de',
      created_at: '2026-01-01T00:00:00.000Z',
      raw_transcript_with_timestamps: null,
      enable_diarization: true,
      transcript_text: '[de] Hallo.',
      is_translation: true,
      parent_id: 'src-1',
    });
    expect(state.fns['warnLowCredits']).toHaveBeenCalledWith({ ai_credits_remaining: 12 });
    expect(state.translating).toEqual([['src-1'], []]);
  });

  it('a needs-confirmation answer asks about the same language with the call\'s force flag', async () => {
    const state = world({ translate: [{ status: 200, body: { needs_confirmation: true } }] });
    await run(state, { force: true });
    expect(state.fns['askSameLanguage']).toHaveBeenCalledWith(true);
    expect(state.fns['poll']).not.toHaveBeenCalled();
    expect(state.translating).toEqual([['src-1'], []]);
  });

  it('the confirmation calls send their flags only when set', async () => {
    const state = world({ translate: [{ status: 200, body: { needs_confirmation: true } }, { status: 200, body: { job_id: 'j' } }] });
    await run(state);
    await run(state, { force: true, sameLanguageConfirmed: true });
    expect(state.bodies).toEqual([
      { transcript_id: 'src-1', target_language: 'de', source_language: 'en' },
      { transcript_id: 'src-1', target_language: 'de', source_language: 'en', force: true, same_language_confirmed: true },
    ]);
    expect(state.events.filter((event) => event === 'translate_clicked')).toHaveLength(2);
  });

  it('an existing translation asks about re-translating, and a forced call takes it without a job', async () => {
    const exists = { status: 200, body: { already_exists: true, transcript_id: 'tr-1' } };
    const state = world({ translate: [exists, exists] });
    await run(state);
    expect(state.fns['askRetranslate']).toHaveBeenCalledTimes(1);
    expect(state.selected?.id).toBe('src-1');
    await run(state, { force: true });
    expect(state.fns['askRetranslate']).toHaveBeenCalledTimes(1);
    expect(state.fns['poll']).not.toHaveBeenCalled();
    expect(state.selected?.id).toBe('tr-1');
  });

  it.each([
    ['moved to another transcript', { id: 'other' }, 'ja', 'Your Japanese translation has finished.'],
    ['moved to a code outside the short table', { id: 'other' }, 'nl', 'Your nl translation has finished.'],
    ['cleared the selection', null, 'de', 'Your German translation has finished.'],
  ])('a job that ends after the user %s tells so and selects nothing', async (_name, moved, target, description) => {
    const state = world({ duringJob: (current) => (current.selected = moved as SelectedTranscript | null) });
    await run(state, { targetLanguage: target });
    expect(state.fns['toast']).toHaveBeenCalledWith({ title: 'Translation ready', description, variant: 'default' });
    expect(state.fns['select']).not.toHaveBeenCalled();
    expect(state.selected).toEqual(moved);
  });

  it('a job that ends after the user came back to the source selects the translation', async () => {
    const state = world({
      duringJob: (current) => {
        current.selected = { id: 'other' };
        current.selected = { ...SOURCE };
      },
    });
    await run(state);
    expect(state.selected?.id).toBe('tr-1');
  });

  it.each([
    ['a completed job that names no transcript', { job: { status: 'completed', result: {} } }],
    ['a translation that cannot be loaded', { record: { status: 404, body: { error: 'gone' } } }],
    ['a load answer without a transcript', { record: { status: 200, body: {} } }],
  ])('%s changes nothing visible; the balance is still refreshed', async (_name, setup) => {
    const state = world(setup as Setup);
    await run(state);
    expect(state.fns['select']).not.toHaveBeenCalled();
    expect(state.fns['toast']).not.toHaveBeenCalled();
    expect(state.fns['warnLowCredits']).toHaveBeenCalled();
  });
});

describe('translateTranscript: failures', () => {
  const failureToast = {
    title: 'Translation failed',
    description: 'Translation failed. Please try again later.',
    variant: 'destructive',
  };

  it.each([
    ['a refusal with an error', { translate: [{ status: 400, body: { error: 'Bad language' } }] }, 'Bad language'],
    ['a refusal without one', { translate: [{ status: 500, body: {} }] }, 'Translation failed'],
    ['an answer that is not JSON', { translate: [{ status: 200, body: '<html>' }] }, /JSON/],
    ['an answer of no known form', { translate: [{ status: 200, body: { ok: true } }] }, 'Translation failed: invalid server response'],
    ['a failed job with its error', { job: { status: 'failed', error: 'Model down' } }, 'Model down'],
    ['a failed job without one', { job: { status: 'failed' } }, 'Translation failed'],
    ['a poller that gives up', { job: new Error('AI job status request failed: 500') }, 'AI job status request failed: 500'],
    ['no answer at all', { translate: [new TypeError('Failed to fetch')] }, 'Failed to fetch'],
  ])('%s: reported with the feature and shown once', async (_name, setup, message) => {
    const state = world(setup as Setup);
    await run(state);
    const [feature, error, extra] = state.fns['report']?.mock.calls[0] as [string, Error, unknown];
    expect(feature).toBe('translate');
    expect(error.message).toMatch(message);
    expect(extra).toEqual({ transcript_id: 'src-1', target_language: 'de' });
    expect(state.fns['toast']).toHaveBeenCalledWith(failureToast);
    expect(state.translating).toEqual([['src-1'], []]);
  });

  it.each([
    ['a refusal', { translate: [{ status: 402, body: { error: 'Insufficient AI credits for this translation' } }] }],
    ['a failed job', { job: { status: 'failed', error: 'Insufficient AI credits' } }],
  ])('"Insufficient AI credits" in %s opens the not-enough paywall instead', async (_name, setup) => {
    const state = world(setup as Setup);
    await run(state);
    expect(state.fns['openLimitDialog']).toHaveBeenCalledWith(true);
    expect(state.fns['report']).not.toHaveBeenCalled();
    expect(state.fns['toast']).not.toHaveBeenCalled();
    expect(state.translating).toEqual([['src-1'], []]);
  });
});
