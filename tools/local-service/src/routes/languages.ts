// The transcription provider's languages, as the top plan's language select lists them. The control endpoint
// can replace the list with any JSON, so that a malformed answer can be tried too.
import type { FastifyInstance } from 'fastify';

import type { ServiceContext } from '../context.ts';

/** The provider's list: its own names and order, with a few codes the built-in lists lack. */
export const PROVIDER_LANGUAGES: ReadonlyArray<{ value: string; label: string }> = [
  ['en', 'English'],
  ['es', 'Spanish'],
  ['fr', 'French'],
  ['de', 'German'],
  ['pt', 'Portuguese'],
  ['pt-BR', 'Portuguese (Brazil)'],
  ['ru', 'Russian'],
  ['zh', 'Chinese (Mandarin)'],
  ['ja', 'Japanese'],
  ['ar', 'Arabic'],
  ['hi', 'Hindi'],
  ['ko', 'Korean'],
  ['it', 'Italian'],
  ['nl', 'Dutch'],
  ['pl', 'Polish'],
  ['tr', 'Turkish'],
  ['uk', 'Ukrainian'],
  ['sv', 'Swedish'],
  ['cs', 'Czech'],
  ['el', 'Greek'],
  ['he', 'Hebrew'],
  ['fi', 'Finnish'],
  ['da', 'Danish'],
  ['no', 'Norwegian'],
  ['hu', 'Hungarian'],
  ['ro', 'Romanian'],
  ['vi', 'Vietnamese'],
  ['th', 'Thai'],
  ['id', 'Indonesian'],
  ['ms', 'Malay'],
  ['tl', 'Tagalog'],
  ['ky', 'Kyrgyz'],
  ['zu', 'Zulu'],
  ['gsw', 'Swiss German'],
].map(([value, label]) => ({ value: value as string, label: label as string }));

export function registerLanguages(app: FastifyInstance, context: ServiceContext): void {
  let answer: unknown = PROVIDER_LANGUAGES;
  context.onReset(() => {
    answer = PROVIDER_LANGUAGES;
  });
  context.onControl({
    status: () => ({ languages: answer }),
    check: () => null,
    apply: (body) => {
      if (body['languages'] === undefined) return;
      answer = body['languages'] === null ? PROVIDER_LANGUAGES : body['languages'];
    },
  });

  app.get('/api/languages', async () => answer);
}
