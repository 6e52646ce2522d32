import { describe, expect, it } from 'vitest';

import {
  EMPTY_VIEW,
  generationFromJobResult,
  generationOf,
  isFailedTranscript,
  startLoad,
  ticketOf,
  withAnswer,
  withLoaded,
  withNewGeneration,
  type AiGeneration,
  type Ticket,
} from './generations';

const generation = (id: string, language = 'en'): AiGeneration => ({
  id,
  summary: `summary ${id}`,
  key_timestamps: [],
  generated_at: '2026-01-01T00:00:00.000Z',
  language,
  conversations: [],
});
const entry = (id: string) => ({ id, question: 'q', answer: 'a', created_at: 'now' });

describe('where late results land', () => {
  const onA = startLoad(EMPTY_VIEW, 'A');
  const ticketA = ticketOf(onA) as Ticket;
  const loadedA = withLoaded(onA, ticketA, [generation('g1')]);

  it('a load fills the list of its own transcript and load only', () => {
    expect(loadedA.generations.map((g) => g.id)).toEqual(['g1']);
    const onB = startLoad(onA, 'B');
    expect(withLoaded(onB, ticketA, [generation('g1')]).generations).toEqual([]);
    // Back on A: a new load, so the answer of the first one is stale all the same.
    const backOnA = startLoad(onB, 'A');
    expect(withLoaded(backOnA, ticketA, [generation('g1')]).generations).toEqual([]);
  });

  it.each([
    ['still on the same transcript and load', (view: typeof loadedA) => view, ['g1', 'g2']],
    ['after the user selected another transcript', (view: typeof loadedA) => startLoad(view, 'B'), []],
    ['after the user went away and came back', (view: typeof loadedA) => startLoad(startLoad(view, 'B'), 'A'), []],
    ['after the selection was cleared', (view: typeof loadedA) => startLoad(view, null), []],
  ])('a new generation %s', (_name, move, ids) => {
    const view = withNewGeneration(move(loadedA), ticketA, generation('g2'));
    expect(view.generations.map((g) => g.id)).toEqual(ids);
  });

  it('a generation already listed (a load that saw it first) is not added twice', () => {
    expect(withNewGeneration(loadedA, ticketA, generation('g1')).generations).toHaveLength(1);
  });

  it('an answer joins the generation it was asked about, and only on its transcript', () => {
    const two = withNewGeneration(loadedA, ticketA, generation('g2'));
    const answered = withAnswer(two, ticketA, 'g1', entry('e1'));
    expect(answered.generations.map((g) => g.conversations.map((c) => c.id))).toEqual([['e1'], []]);
    expect(withAnswer(startLoad(two, 'B'), ticketA, 'g1', entry('e1')).generations).toEqual([]);
    expect(withAnswer(two, ticketA, 'gone', entry('e1'))).toBe(two);
  });

  it('there is no ticket without a selected transcript', () => {
    expect(ticketOf(startLoad(EMPTY_VIEW, null))).toBeNull();
  });
});

describe('generationFromJobResult', () => {
  const now = new Date('2026-03-04T05:06:07.089Z');

  it('takes the id, the summary and the key moments of the result', () => {
    const result = {
      generation_id: 'gen-7',
      usage: { summary: 'The **gist**', timestamps: [{ time: 65, description: 'Start' }, { time: '12', description: '' }] },
    };
    expect(generationFromJobResult(result, 'es', now)).toEqual({
      id: 'gen-7',
      summary: 'The **gist**',
      key_timestamps: [
        { time: 65, description: 'Start' },
        { time: 0, description: '' },
      ],
      generated_at: '2026-03-04T05:06:07.089Z',
      language: 'es',
      conversations: [],
    });
  });

  it('makes its own id when the result names none, and an empty summary without usage', () => {
    const made = generationFromJobResult({}, 'en', now);
    expect(made.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(made.summary).toBe('');
    expect(made.key_timestamps).toEqual([]);
    expect(generationFromJobResult(null, 'en', now).id).not.toBe(made.id);
  });
});

describe('generationOf', () => {
  it('reads a stored generation, missing lists as empty and odd times as 0', () => {
    expect(
      generationOf({ id: 'g', summary: 's', language: 'fr', key_timestamps: [{ time: 'x' }], generated_at: 't' }),
    ).toEqual({
      id: 'g',
      summary: 's',
      key_timestamps: [{ time: 0, description: '' }],
      generated_at: 't',
      language: 'fr',
      conversations: [],
    });
  });
});

describe('isFailedTranscript', () => {
  it.each([
    ['no transcript', null, true],
    ['no text', { id: 't' }, true],
    ['an empty text', { id: 't', transcript_text: '' }, true],
    ['a failed entry', { id: 't', transcript_text: 'words', isFailed: true }, true],
    ['a failed status', { id: 't', transcript_text: 'words', status: 'failed' }, true],
    ['the failure text', { id: 't', transcript_text: '[Transcription failed]' }, true],
    ['the unrecognised text', { id: 't', transcript_text: 'Our AI model could not recognize speech' }, true],
    ['a status screen', { id: 't', transcript_text: '<h2>Upload Failed</h2>' }, true],
    ['a transcript', { id: 't', transcript_text: 'Hello there.' }, false],
  ])('%s', (_name, transcript, failed) => {
    expect(isFailedTranscript(transcript)).toBe(failed);
  });
});
