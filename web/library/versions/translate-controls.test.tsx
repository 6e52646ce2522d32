import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SERVICE_ORIGIN } from '../../shell/config';
import { useTranscriptStore, type SelectedTranscript } from '../../shell/store';
import { TranslateControls } from './translate-controls';

const mocks = vi.hoisted(() => ({ toast: vi.fn(), capture: vi.fn(), balance: { ai_credits_remaining: 20 } as Record<string, unknown> | null }));
vi.mock('../../shell/toast', () => ({ toast: mocks.toast, useToast: () => ({ toast: mocks.toast }) }));
vi.mock('../../shell/reporting/analytics', () => ({ analytics: { capture: mocks.capture } }));
vi.mock('../../shell/account/balance', () => ({
  planOf: () => 'kite',
  useBalance: () => ({ balance: mocks.balance, loading: false, refreshBalance: async () => mocks.balance }),
}));
vi.mock('../../shell/account/paywall', () => ({
  LimitReachedDialog: ({ isOpen, isInsufficient }: { isOpen: boolean; isInsufficient?: boolean }) =>
    isOpen ? <div role="alertdialog">{isInsufficient ? 'Not enough AI credits' : 'AI credits exhausted'}</div> : null,
}));
vi.mock('../../capture/options', () => ({
  LanguageSelect: ({ onLanguageChange, disabled, placeholder }: { onLanguageChange: (code: string) => void; disabled?: boolean; placeholder?: string }) => (
    <select aria-label="Target language" disabled={disabled} defaultValue="" onChange={(event) => onLanguageChange(event.target.value)}>
      <option value="">{placeholder}</option>
      <option value="de">German</option>
    </select>
  ),
}));

const SOURCE: SelectedTranscript = { id: 'src', language: 'de', transcript_text: 'Hallo.' };
let answers: Array<Record<string, unknown>>;
let bodies: unknown[];

beforeEach(() => {
  answers = [];
  bodies = [];
  useTranscriptStore.setState({ selectedTranscript: SOURCE, translatingIds: new Set() });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.slice(SERVICE_ORIGIN.length);
      if (path === '/api/translate-job') {
        bodies.push(JSON.parse(init.body as string));
        return Response.json(answers.shift() ?? {});
      }
      if (path.startsWith('/api/ai-job-status/')) return Response.json({ status: 'completed', result: { transcript_id: 'tr' } });
      return Response.json({ transcript: { id: 'tr', language: 'de', is_translation: true, original_transcript_id: 'src' } });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

function controls(saveBeforeTranslation = vi.fn(async () => {})) {
  render(<TranslateControls transcript={SOURCE} usable translating={false} saveBeforeTranslation={saveBeforeTranslation} />);
  fireEvent.change(screen.getByRole('combobox', { name: 'Target language' }), { target: { value: 'de' } });
  return saveBeforeTranslation;
}

describe('TranslateControls', () => {
  it('asks about the same language, then about re-translating, and sends both flags in turn', async () => {
    answers = [{ needs_confirmation: true }, { already_exists: true, transcript_id: 'tr' }, { needs_confirmation: true }, { job_id: 'j' }];
    const save = controls();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    expect(await screen.findByText('Translate to German anyway?')).toBeTruthy();
    expect(screen.getByText('This transcript is already marked as German.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Translate anyway' }));

    expect(await screen.findByText('Re-translate this language?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Re-translate' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Translate anyway' }));
    await waitFor(() => expect(useTranscriptStore.getState().selectedTranscript?.id).toBe('tr'));

    const base = { transcript_id: 'src', target_language: 'de', source_language: 'de' };
    expect(bodies).toEqual([
      base,
      { ...base, same_language_confirmed: true },
      { ...base, force: true },
      { ...base, force: true, same_language_confirmed: true },
    ]);
    expect(save).toHaveBeenCalledTimes(4);
    expect(mocks.capture.mock.calls.filter(([event]) => event === 'translate_clicked')).toHaveLength(4);
  });

  it('closes a question on Cancel without sending anything more', async () => {
    answers = [{ already_exists: true, transcript_id: 'tr' }];
    controls();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText('Re-translate this language?')).toBeNull());
    expect(bodies).toHaveLength(1);
  });

  it('opens the used-up paywall without credits', async () => {
    mocks.balance = { ai_credits_remaining: 0 };
    controls();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    expect((await screen.findByRole('alertdialog')).textContent).toBe('AI credits exhausted');
    expect(bodies).toEqual([]);
    mocks.balance = { ai_credits_remaining: 20 };
  });
});
