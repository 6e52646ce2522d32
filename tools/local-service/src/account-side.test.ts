import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';

import { buildService } from './server.ts';

let service: FastifyInstance;

beforeEach(() => {
  service = buildService({ now: () => new Date('2026-12-15T12:00:00.000Z') });
});
afterEach(() => service.close());

const kite = { authorization: 'Bearer local-token-kite' };
const control = (payload: Record<string, unknown>) => service.inject({ method: 'PATCH', url: '/__control', payload });
const status = async () => (await service.inject({ url: '/__control' })).json();

// A multipart body as a browser sends it.
async function multipart(fields: Record<string, string>, files: Array<[string, string, string, number]>) {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  for (const [field, name, type, size] of files) form.append(field, new Blob([new Uint8Array(size)], { type }), name);
  const request = new Request('http://form.test', { method: 'POST', body: form });
  return { payload: Buffer.from(await request.arrayBuffer()), headers: { ...kite, 'content-type': request.headers.get('content-type')! } };
}

describe('the referral bonus', () => {
  test('is 0 until the control endpoint sets it for an account, as a number or as text', async () => {
    assert.deepEqual((await service.inject({ url: '/api/user/bonus', headers: kite })).json(), { bonus_hours: 0 });
    assert.equal((await control({ bonusHours: { kite: '2.5' } })).statusCode, 200);
    assert.deepEqual((await service.inject({ url: '/api/user/bonus', headers: kite })).json(), { bonus_hours: '2.5' });
    assert.equal((await service.inject({ url: '/api/user/bonus', headers: { authorization: 'Bearer local-token-wren' } })).json().bonus_hours, 0);
    assert.equal((await control({ bonusHours: { eagle: 1 } })).statusCode, 400);
    assert.equal((await service.inject({ url: '/api/user/bonus' })).statusCode, 401);
  });
});

describe('the announcements', () => {
  test('are answered per account until marked seen; welcome-back seen shows in the balance', async () => {
    const announcement = { id: 42, title: 'News', body: 'Read [it](/news).' };
    assert.deepEqual((await service.inject({ url: '/api/announcements', headers: kite })).json(), { announcement: null });
    await control({ announcements: { kite: announcement } });
    assert.deepEqual((await service.inject({ url: '/api/announcements', headers: kite })).json(), { announcement });

    const seen = await service.inject({ method: 'POST', url: '/api/announcements/seen', headers: kite, payload: { announcement_id: 42 } });
    assert.equal(seen.statusCode, 200);
    assert.deepEqual((await service.inject({ url: '/api/announcements', headers: kite })).json(), { announcement: null });
    assert.deepEqual((await status()).announcementsSeen, [{ account: 'user-kite', announcement_id: 42 }]);

    assert.equal((await service.inject({ method: 'PATCH', url: '/api/user/welcome-back-seen', headers: kite })).statusCode, 200);
    assert.equal((await service.inject({ url: '/api/user/balance', headers: kite })).json().welcome_back_shown, true);
    assert.equal((await control({ announcements: { kite: { title: 'no id' } } })).statusCode, 400);
  });
});

describe('the top-up checkout', () => {
  test('answers an address on the service without "&", whose page shows the pack', async () => {
    const answer = await service.inject({
      method: 'POST',
      url: '/api/polar/checkout',
      headers: kite,
      payload: { productType: 'topup', plan: 'kite', size: 'medium' },
    });
    assert.equal(answer.statusCode, 200);
    const url = new URL(answer.json().url);
    assert.equal(url.origin, 'http://127.0.0.1:4780');
    assert.doesNotMatch(url.href, /&/);
    const page = await service.inject({ url: url.pathname });
    assert.equal(page.statusCode, 200);
    assert.match(page.body, /medium pack for the kite plan/);
  });

  test('refuses a wrong size, another product, and plans without top-ups, with an error text', async () => {
    for (const [headers, payload, code] of [
      [kite, { productType: 'topup', plan: 'kite', size: 'huge' }, 400],
      [kite, { productType: 'plan', plan: 'kite', size: 'small' }, 400],
      [{ authorization: 'Bearer local-token-wren' }, { productType: 'topup', plan: 'wren', size: 'small' }, 403],
    ] as const) {
      const answer = await service.inject({ method: 'POST', url: '/api/polar/checkout', headers, payload });
      assert.equal(answer.statusCode, code);
      assert.equal(typeof answer.json().error, 'string');
    }
  });
});

describe('the funnel', () => {
  test('keeps each event in the request log', async () => {
    const event = { event: 'paywall_shown', meta: { wall: 'limit_reached', client: 'desktop' } };
    assert.equal((await service.inject({ method: 'POST', url: '/api/funnel', headers: kite, payload: event })).statusCode, 200);
    const log = (await service.inject({ url: '/__control/requests' })).json();
    assert.deepEqual(log.at(-1), { method: 'POST', path: '/api/funnel', account: 'user-kite', body: event });
    assert.equal((await service.inject({ method: 'POST', url: '/api/funnel', headers: kite, payload: { meta: {} } })).statusCode, 400);
  });
});

describe('the forms', () => {
  test('keep a feedback with its screenshots and a support request with its category and file', async () => {
    const feedback = await multipart({ feedback_text: ' Slow export ' }, [
      ['screenshot_0', 'a.png', 'image/png', 10],
      ['screenshot_1', 'b.png', 'image/png', 20],
      ['screenshot_2', 'c.png', 'image/png', 5 * 1024 * 1024],
    ]);
    assert.equal((await service.inject({ method: 'POST', url: '/api/feedback', ...feedback })).statusCode, 200);
    const support = await multipart({ subject: 'Invoice', category: 'billing', message: 'Twice' }, [
      ['attachment_0', 'r.pdf', 'application/pdf', 300],
    ]);
    assert.equal((await service.inject({ method: 'POST', url: '/api/support', ...support })).statusCode, 200);

    const kept = await status();
    assert.deepEqual(kept.feedback, [
      {
        account: 'user-kite',
        fields: { feedback_text: ' Slow export ' },
        files: [
          { field: 'screenshot_0', name: 'a.png', type: 'image/png', size: 10 },
          { field: 'screenshot_1', name: 'b.png', type: 'image/png', size: 20 },
          { field: 'screenshot_2', name: 'c.png', type: 'image/png', size: 5 * 1024 * 1024 },
        ],
      },
    ]);
    assert.deepEqual(kept.support[0].fields, { subject: 'Invoice', category: 'billing', message: 'Twice' });
    assert.deepEqual(kept.support[0].files, [{ field: 'attachment_0', name: 'r.pdf', type: 'application/pdf', size: 300 }]);
  });

  test('refuse a fourth file and a file over 5 MiB with 413, and missing fields with 400, keeping nothing', async () => {
    const cases: Array<[string, Awaited<ReturnType<typeof multipart>>, number]> = [
      ['/api/feedback', await multipart({ feedback_text: 'x' }, [0, 1, 2, 3].map((i) => [`screenshot_${i}`, `${i}.png`, 'image/png', 10])), 413],
      ['/api/support', await multipart({ subject: 's', category: 'bug', message: 'm' }, [['attachment_0', 'big.pdf', 'application/pdf', 5 * 1024 * 1024 + 1]]), 413],
      ['/api/feedback', await multipart({ feedback_text: '  ' }, []), 400],
      ['/api/feedback', await multipart({ feedback_text: 'x' }, [['screenshot_0', 'a.pdf', 'application/pdf', 10]]), 400],
      ['/api/support', await multipart({ subject: 's', category: 'other', message: 'm' }, []), 400],
    ];
    for (const [url, form, code] of cases) {
      const answer = await service.inject({ method: 'POST', url, ...form });
      assert.equal(answer.statusCode, code, `${url} ${answer.body}`);
      assert.equal(typeof answer.json().error, 'string');
    }
    const kept = await status();
    assert.deepEqual([kept.feedback, kept.support], [[], []]);
    assert.equal((await service.inject({ method: 'POST', url: '/api/feedback', payload: { feedback_text: 'x' }, headers: kite })).statusCode, 415);
  });
});
