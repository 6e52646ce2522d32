// The AI tab of the signed-in dashboard, and the transcript toolbar's translation, versions and share controls,
// in the system Chromium against the local service and the fake host: a summary with its formulas rendered and
// a question answered, a translation made and its version switched, a share link made, copied and handed to a
// target; screenshots of the AI panel and the share dialog. The toolbar's controls are shown on the test build's
// library sample page, as the editor hosts them.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeEach, describe, expect, inject, it } from 'vitest';

import type { FakeHost, FakeHostScript } from '../platform/fake-host';
import type { SelectedTranscript } from '../shell/store';
import type { TestHooks } from '../shell/test-hooks';
import { HOSTILE_ANSWERS, HOSTILE_FORMULAS, ordinaryAnswer, RENDERED_HOSTILE_FORMULAS } from '../test/ai-answers';
import { COSTLY_FORMULA_ANSWERS, formulaSources, ordinaryFormulasAtBudget } from '../test/formula-answers.mjs';
import { armTyping, longestHold, resetHeartbeat, typingTime } from '../test/page-timing.mjs';
import { keepShot, openWithFakeHost, serviceAs, serviceControl, stageForFile } from './harness';

declare global {
  interface Window {
    __QUELLARY_FAKE_HOST__?: FakeHost;
    __QUELLARY_TEST__?: TestHooks;
    __copied?: string[];
  }
}

const origin = inject('serviceOrigin');
const stage = stageForFile();
let page: Page | undefined;

const control = serviceControl(origin).call;
const requests = async (method: string, prefix: string) =>
  ((await control('GET', '/__control/requests')) as Array<{ method: string; path: string; body: unknown }>).filter(
    (request) => request.method === method && request.path.startsWith(prefix),
  );

const HOST: FakeHostScript = {
  answers: {
    'plugin:updater|check': { value: null },
    'plugin:window|is_maximized': { value: false },
    'plugin:opener|open_url': { value: null },
    get_recordings: { value: [] },
  },
  secrets: { desktop_session_token: 'local-token-kite' },
};
const USER = { userId: 'user-kite', email: 'kite@quellary.test', name: null, image: null, plan: 'kite' };

/** Opens the signed-in program's page, or the library sample page, with a fresh local storage. */
async function open(where: 'dashboard' | 'toolbar'): Promise<Page> {
  await page?.close();
  page = await openWithFakeHost(stage.browser.context, 'about:blank', HOST);
  // The clipboard of a headless browser is not the test's to read: the page's writes are kept instead.
  await page.addInitScript(`
    if (!sessionStorage.getItem('e2e-started')) {
      sessionStorage.setItem('e2e-started', '1');
      localStorage.clear();
      localStorage.setItem('desktop_user', ${JSON.stringify(JSON.stringify(USER))});
    }
    window.__copied = [];
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: async (text) => { window.__copied.push(text); } },
    });`);
  if (where === 'dashboard') {
    await page.goto(`${stage.pages.origin}/`);
    await page.getByRole('tab', { name: 'Editor' }).waitFor();
  } else {
    await page.goto(`${stage.pages.origin}/e2e/ai-sample.html`);
    await page.getByText('Translate to').waitFor();
  }
  return page;
}

const asKite = serviceAs(origin, 'local-token-kite');

/** A transcript of the kite account, made the way the program makes one: the record, its upload, its job. */
async function seedOne(filename: string): Promise<SelectedTranscript> {
  const id = crypto.randomUUID();
  await asKite('POST', '/api/transcripts', { id, filename, duration: 0.01, language: 'en', output_format: 'plain' });
  const { uploadUrl, key } = (await asKite('POST', '/api/storage/presign', { filename, contentType: 'audio/mpeg' })) as {
    uploadUrl: string;
    key: string;
  };
  await fetch(uploadUrl, { method: 'PUT', body: 'ID3 audio' });
  const { job_id: job } = await asKite('POST', '/api/transcribe-job', { transcript_id: id, r2_key: key, language: 'en', duration_hours: 0.01 });
  await expect.poll(async () => (await asKite('GET', `/api/job-status/${String(job)}`))['status']).toBe('completed');
  return (await asKite('GET', `/api/transcripts/${id}`))['transcript'] as SelectedTranscript;
}

/** Selects the transcript as a click on its row does. */
async function select(p: Page, transcript: SelectedTranscript): Promise<void> {
  await p.evaluate((chosen) => window.__QUELLARY_TEST__!.selectTranscript(chosen), transcript);
}

const shownText = (p: Page) => p.locator('[data-view="sample-text"]');

/** The AI tab of the dashboard with a summary of a new transcript made, once its first formula is rendered. */
async function summarize(filename: string): Promise<{ p: Page; summary: Locator }> {
  const transcript = await seedOne(filename);
  const p = await open('dashboard');
  await select(p, transcript);
  await p.getByRole('tab', { name: 'AI (Summarize & Ask)' }).click();
  await p.getByRole('button', { name: 'Generate' }).click();
  const summary = p.locator('[data-card="summary"]');
  await summary.locator('.katex').first().waitFor();
  return { p, summary };
}

afterAll(async () => {
  await page?.close();
});
beforeEach(async () => {
  await control('POST', '/__control/reset');
  await control('PATCH', '/__control', {
    jobs: { queuedMs: 0, processingMs: 0 },
    aiJobs: { queuedMs: 0, runningMs: 0 },
    ai: {
      answer: 'The growth is \\( \\frac{8}{100} \\) of last year, $8 per head. <b>Raw</b> stays text. [Notes](https://example.com/notes?a=1&b=2)',
    },
  });
});

describe('the AI tab', () => {
  it('makes a summary with its formulas rendered and answers a question', async () => {
    const { p, summary } = await summarize('Team sync call.mp3');
    expect(await summary.locator('.katex-display').count()).toBe(1);
    // Raw HTML of the service shows as its text, and makes no element.
    expect(await summary.innerText()).toContain('<b>Raw HTML</b>');
    expect(await summary.locator('img').count()).toBe(0);
    expect(await summary.innerText()).toContain('$5');
    expect(await p.locator('[data-card="key-moments"] li').count()).toBeGreaterThan(0);

    await p.getByRole('textbox', { name: 'Question' }).fill('How did sales go?');
    await p.getByRole('textbox', { name: 'Question' }).press('Enter');
    const answer = p.locator('[data-bubble="answer"]');
    await answer.locator('.katex').first().waitFor();
    expect(await answer.innerText()).toContain('<b>Raw</b> stays text.');
    const link = answer.locator('a', { hasText: 'Notes' });
    expect(await link.getAttribute('target')).toBe('_blank');
    expect(await link.getAttribute('rel')).toBe('noopener noreferrer');
    await keepShot(p, 'ai-panel');

    const chats = await requests('POST', '/api/ai/chat');
    expect(chats.map((request) => (request.body as { question: string }).question)).toEqual(['How did sales go?']);
    await p.getByRole('button', { name: 'Copy answer' }).click();
    expect(await p.evaluate(() => window.__copied)).toEqual([
      'The growth is $\\frac{8}{100}$ of last year, \\$8 per head. <b>Raw</b> stays text. [Notes](https://example.com/notes?a=1&b=2)',
    ]);
  });

  it('shows a long summary formatted and answers of every hostile shape in full, and still takes typing', async () => {
    await control('PATCH', '/__control', { ai: { summary: ordinaryAnswer(45) } });
    const { p, summary } = await summarize('Quarterly review.mp3');
    expect(await summary.locator('h2').count()).toBe(45);
    expect(await summary.locator('.katex-display').count()).toBe(45);
    expect(await summary.locator('[data-markdown="plain-rest"]').count()).toBe(0);

    // The parser once took seconds to minutes over each of these, and again at every re-render of the panel.
    const box = p.getByRole('textbox', { name: 'Question' });
    const answers = p.locator('[data-bubble="answer"]');
    for (const [index, text] of Object.values(HOSTILE_ANSWERS).entries()) {
      await control('PATCH', '/__control', { ai: { answer: text } });
      await box.fill(`Question ${index + 1}`);
      await box.press('Enter');
      await expect.poll(() => answers.nth(index).locator('[data-markdown="plain-rest"]').textContent()).toBe(text);
    }
    await box.pressSequentially('Still typing');
    expect(await box.inputValue()).toBe('Still typing');
    expect(await summary.locator('h2').count()).toBe(45);
  });

  it('shows answers with formulas that expand or size without bound, each as its source or within its box', async () => {
    const { p } = await summarize('Formula review.mp3');
    const box = p.getByRole('textbox', { name: 'Question' });
    const answers = p.locator('[data-bubble="answer"]');
    for (const [index, [name, formula]] of Object.entries(HOSTILE_FORMULAS).entries()) {
      await control('PATCH', '/__control', { ai: { answer: `Before the formula \\(x^2\\), then \\(${formula}\\), and after it.` } });
      await box.fill(`Question ${index + 1}`);
      await box.press('Enter');
      const answer = answers.nth(index);
      await answer.locator('.katex').first().waitFor();
      expect(await answer.innerText()).toMatch(/^Before the formula .*, and after it\.$/s);
      if (!RENDERED_HOSTILE_FORMULAS.has(name)) {
        expect(await answer.locator('code').innerText()).toBe(formula);
        continue;
      }
      // Its sizes capped, it takes a few lines of the bubble at most, and what it would draw beyond its own box
      // (a space of its own can take its symbols far back) is not drawn: nothing there answers a hit.
      const formulaBox = answer.locator('.katex').nth(1);
      expect((await answer.boundingBox())?.height).toBeLessThan(300);
      const { outside, hits } = await formulaBox.evaluate((katex) => {
        const own = katex.getBoundingClientRect();
        const parts = [...katex.querySelectorAll('.katex-html *')]
          .map((part) => part.getBoundingClientRect())
          .filter((rect) => rect.width > 0 && rect.height > 0)
          .map((rect) => ({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 }))
          .filter(({ x, y }) => x < own.left - 8 || x > own.right + 8 || y < own.top - 8 || y > own.bottom + 8);
        const hit = ({ x, y }: { x: number; y: number }) => {
          const found = document.elementFromPoint(x, y);
          return found !== null && katex.contains(found);
        };
        return { outside: parts.length, hits: parts.filter(hit).length };
      });
      expect(hits).toBe(0);
      // The negative spaces do take symbols out of the box, so the hits above were looked for.
      if (name !== 'a rule of 100,000 ems') expect(outside).toBeGreaterThan(0);
    }
    // However long the sources shown as code, every bubble stays within the panel, each question beside its
    // answer, and no line runs past its bubble.
    const beyond = await p.locator('[data-card="conversation"]').evaluate((card) => {
      const right = (card.closest('[data-radix-scroll-area-viewport]') ?? card).getBoundingClientRect().right;
      return [...card.querySelectorAll('[data-bubble]')]
        .filter((bubble) => bubble.getBoundingClientRect().right > right + 1 || bubble.scrollWidth > bubble.clientWidth + 1)
        .map((bubble) => bubble.textContent?.slice(0, 40));
    });
    expect(beyond).toEqual([]);
    await keepShot(p, 'ai-panel-hostile-formulas');
    await box.pressSequentially('Still typing');
    expect(await box.inputValue()).toBe('Still typing');
  });

  /** Asks questions in the panel of `p`: each the longest hold of the page until its answer shows whole, and the answer. */
  const asking = (p: Page) => {
    const box = p.getByRole('textbox', { name: 'Question' });
    const answers = p.locator('[data-bubble="answer"]');
    let asked = 0;
    return async (text: string) => {
      await control('PATCH', '/__control', { ai: { answer: text } });
      asked += 1;
      await box.fill(`Question ${asked}`);
      await p.evaluate(resetHeartbeat);
      await box.press('Enter');
      const answer = answers.nth(asked - 1);
      await answer.locator('.prose p').first().waitFor();
      await expect.poll(() => answer.locator('[data-markdown="pending"]').count()).toBe(0);
      return { answer, held: await p.evaluate(longestHold), markup: await answer.evaluate((bubble) => bubble.innerHTML.length) };
    };
  };

  it('holds the page for answers of costly formulas at most twice as long as for the costliest ordinary text', async () => {
    const { p } = await summarize('Costly formulas.mp3');
    const ask = asking(p);
    const ordinary = await ask(ordinaryFormulasAtBudget());
    expect(await ordinary.answer.locator('.katex').count()).toBe(75);
    const past: string[] = [];
    for (const [name, text] of Object.entries(COSTLY_FORMULA_ANSWERS)) {
      const { answer, held, markup } = await ask(text);
      expect(await answer.locator('code').allInnerTexts()).toEqual(formulaSources(text));
      expect(await answer.innerText()).toMatch(/^The totals? (is|are)[\s\S]*as said\.$/);
      if (held > 2 * ordinary.held || markup > 3 * ordinary.markup) past.push(`${name}: held ${Math.round(held)} ms, ${markup} characters`);
    }
    expect(past, `against the ordinary text's ${Math.round(ordinary.held)} ms and ${ordinary.markup} characters`).toEqual([]);
  });

  it('takes typing in the question box at its pace with many of the costliest ordinary texts on screen', async () => {
    const { p } = await summarize('Costly formulas.mp3');
    const ask = asking(p);
    for (let answer = 0; answer < 5; answer += 1) await ask(ordinaryFormulasAtBudget());
    // Once the panel has scrolled to the last answer, as it does a moment after the answer has come.
    const viewport = p.locator('[data-view="ai-results"] [data-radix-scroll-area-viewport]');
    await expect.poll(() => viewport.evaluate((view) => view.scrollTop > 0 && view.scrollTop + view.clientHeight >= view.scrollHeight - 1)).toBe(true);
    await p.evaluate(armTyping, { selector: 'input[aria-label="Question"]', count: 12 });
    await p.getByRole('textbox', { name: 'Question' }).pressSequentially('Still typing');
    await expect.poll(() => p.evaluate(typingTime)).not.toBeNull();
    expect(await p.evaluate(typingTime)).toBeLessThan(1_000);
  });
});

describe('translations', () => {
  it('translates into a language and switches between the versions', async () => {
    const transcript = await seedOne('Quarterly review.mp3');
    const id = transcript.id;
    const p = await open('toolbar');
    await select(p, transcript);

    const language = p.getByRole('combobox', { name: 'Language' });
    await language.click();
    await language.fill('German');
    await language.press('Enter');
    // From 610 px of card the select is 124 px wide; while the job runs the button keeps its full strength and
    // only its label is dimmed.
    const slot = p.locator('[data-slot="translate"] > div').first();
    expect(await slot.evaluate((el) => el.getBoundingClientRect().width)).toBe(124);
    await control('PATCH', '/__control', { aiJobs: { runningMs: 1_500 } });
    const translate = p.getByRole('button', { name: 'Translate', exact: true });
    await translate.click();
    await translate.locator('.animate-spin').waitFor();
    expect(await translate.evaluate((el) => [getComputedStyle(el).opacity, getComputedStyle(el.querySelector('span')!).opacity])).toEqual(['1', '0.5']);
    await keepShot(p, 'toolbar-translating');
    await shownText(p).getByText('[de] Local transcript of Quarterly review', { exact: false }).waitFor();

    const versions = p.getByRole('combobox', { name: 'Transcript version' });
    await expect.poll(() => versions.innerText()).toBe('German ver.');
    await versions.click();
    await p.getByRole('option', { name: 'English ver.' }).click();
    await expect.poll(() => shownText(p).innerText()).not.toContain('[de]');
    expect(await versions.innerText()).toBe('English ver.');

    const translated = (await requests('POST', '/api/translate-job')).map((request) => request.body);
    expect(translated).toEqual([{ transcript_id: id, target_language: 'de', source_language: 'en' }]);
  });
});

describe('sharing', () => {
  it('makes a link after the agreement, copies it and hands it to a target encoded', async () => {
    const transcript = await seedOne('Board meeting.mp3');
    const id = transcript.id;
    const p = await open('toolbar');
    await select(p, transcript);
    await p.getByRole('button', { name: 'Share', exact: true }).click();

    const dialog = p.getByRole('dialog');
    await dialog.getByRole('checkbox', { name: 'Anyone with the link will be able to read it.' }).click();
    await dialog.getByRole('button', { name: 'Get Link' }).click();
    const field = dialog.getByRole('textbox', { name: 'Share link' });
    await field.waitFor();
    const link = await field.inputValue();
    expect(link).toMatch(new RegExp(`^${origin}/s/[\\w-]+$`));

    await dialog.getByRole('button', { name: 'Copy', exact: true }).click();
    await dialog.getByRole('button', { name: 'Copied' }).waitFor();
    expect(await p.evaluate(() => window.__copied)).toEqual([link]);
    await keepShot(p, 'share-dialog');

    await dialog.getByTitle('Share via LinkedIn').click();
    await expect
      .poll(() =>
        p.evaluate(() =>
          (window.__QUELLARY_FAKE_HOST__?.calls ?? []).filter((call) => call.cmd === 'plugin:opener|open_url').map((call) => call.args?.['url']),
        ),
      )
      .toEqual([`https://www.linkedin.com/sharing/share-offsite/?url=${encodeURIComponent(link)}`]);
    expect((await requests('POST', '/api/share')).map((request) => request.body)).toEqual([{ transcript_id: id, show_filename: true }]);
  });
});
