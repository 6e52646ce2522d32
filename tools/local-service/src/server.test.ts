import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import type { FastifyInstance } from 'fastify';

import { buildService } from './server.ts';

let service: FastifyInstance;
const NOW = new Date('2026-12-15T12:00:00.000Z');

beforeEach(() => {
  service = buildService({ now: () => NOW });
});
afterEach(() => service.close());

const kite = { authorization: 'Bearer local-token-kite' };

describe('the sign-in pages', () => {
  test('hand the test user of a plan to the callback port', async () => {
    const answer = await service.inject({ url: '/desktop-callback?port=51234' });
    assert.equal(answer.statusCode, 302);
    const target = new URL(answer.headers.location as string);
    assert.equal(target.origin, 'http://127.0.0.1:51234');
    assert.deepEqual(Object.fromEntries(target.searchParams), {
      session_token: 'local-token-plover',
      user_id: 'user-plover',
      email: 'plover@quellary.test',
      name: 'Pia Plover',
      plan: 'plover',
    });
    const heron = new URL((await service.inject({ url: '/desktop-callback?port=9&plan=heron' })).headers.location as string);
    assert.equal(heron.searchParams.get('session_token'), 'local-token-heron');
  });

  test('refuse a port that is not one, or an unknown account', async () => {
    for (const url of [
      '/desktop-callback',
      '/desktop-callback?port=0',
      '/desktop-callback?port=70000',
      '/desktop-callback?port=1&plan=eagle',
      '/desktop-callback?port=1&account=%3Cscript%3E',
    ]) {
      assert.equal((await service.inject({ url })).statusCode, 400, url);
    }
  });

  test('let the user pick a fixture account when so configured, each link handing over that account', async () => {
    await service.inject({ method: 'PATCH', url: '/__control', payload: { signIn: 'pick' } });
    const page = await service.inject({ url: '/desktop-callback?port=51234' });
    assert.equal(page.statusCode, 200);
    assert.match(page.headers['content-type'] as string, /^text\/html/);
    const links = [...page.body.matchAll(/href="([^"]+)"/g)].map((m) => (m[1] as string).replaceAll('&amp;', '&'));
    assert.ok(links.includes('/desktop-callback?port=51234&account=wren-trial'), page.body);
    const chosen = await service.inject({ url: '/desktop-callback?port=51234&account=wren-trial' });
    const target = new URL(chosen.headers.location as string);
    assert.equal(target.origin, 'http://127.0.0.1:51234');
    assert.equal(target.searchParams.get('session_token'), 'local-token-wren-trial');
    assert.equal(target.searchParams.get('plan'), 'wren');

    // Configured to one account, the page hands it over at once; a reset goes back to plover.
    await service.inject({ method: 'PATCH', url: '/__control', payload: { signIn: 'kite' } });
    const kiteAtOnce = new URL((await service.inject({ url: '/desktop-callback?port=9' })).headers.location as string);
    assert.equal(kiteAtOnce.searchParams.get('user_id'), 'user-kite');
    assert.equal((await service.inject({ method: 'PATCH', url: '/__control', payload: { signIn: 'eagle' } })).statusCode, 400);
    await service.inject({ method: 'POST', url: '/__control/reset' });
    assert.equal((await service.inject({ url: '/desktop-callback?port=9' })).statusCode, 302);
  });

  test('show the success page', async () => {
    const answer = await service.inject({ url: '/auth/desktop-success' });
    assert.equal(answer.statusCode, 200);
    assert.match(answer.headers['content-type'] as string, /^text\/html/);
  });
});

describe('the API', () => {
  test('answers the balance of the Bearer token, and 401 without one, with an unknown one or when forced', async () => {
    const balance = await service.inject({ url: '/api/user/balance', headers: kite });
    assert.equal(balance.statusCode, 200);
    assert.equal(balance.json().plan, 'kite');
    assert.equal(balance.json().usage_cycle.reset_date, '2027-01-15T12:00:00.000Z');

    for (const headers of [{}, { authorization: 'Bearer nope' }, { authorization: 'local-token-kite' }]) {
      assert.equal((await service.inject({ url: '/api/user/balance', headers })).statusCode, 401);
    }
    await service.inject({ method: 'PATCH', url: '/__control', payload: { force401: true } });
    assert.equal((await service.inject({ url: '/api/user/balance', headers: kite })).statusCode, 401);
  });

  test('follows the control switches for maintenance and fixture balances, until a reset', async () => {
    assert.deepEqual((await service.inject({ url: '/api/health' })).json(), { status: 'ok', maintenance: false });
    const patched = await service.inject({
      method: 'PATCH',
      url: '/__control',
      payload: { maintenance: true, balances: { kite: { transcription_minutes_remaining: 4.5 } } },
    });
    assert.equal(patched.statusCode, 200);
    assert.equal((await service.inject({ url: '/api/health' })).json().maintenance, true);
    assert.equal((await service.inject({ url: '/api/user/balance', headers: kite })).json().transcription_minutes_remaining, 4.5);
    assert.equal((await service.inject({ method: 'PATCH', url: '/__control', payload: { balances: { eagle: {} } } })).statusCode, 400);

    await service.inject({ method: 'POST', url: '/__control/reset' });
    assert.equal((await service.inject({ url: '/api/health' })).json().maintenance, false);
    assert.equal((await service.inject({ url: '/api/user/balance', headers: kite })).json().transcription_minutes_remaining, 1800);
  });

  test('answers each fixture account its own trial or hold state', async () => {
    const balanceOf = async (id: string) =>
      (await service.inject({ url: '/api/user/balance', headers: { authorization: `Bearer local-token-${id}` } })).json();
    assert.equal((await balanceOf('wren-trial')).trial_ends_at, '2026-12-20T12:00:00.000Z');
    assert.deepEqual(
      [(await balanceOf('plover-review')).free_hold_reason, Boolean((await balanceOf('plover-review')).free_plan_at)],
      ['review', true],
    );
    assert.equal((await balanceOf('kite-trial-cancelled')).trial_cancelled, true);
    assert.equal((await balanceOf('wren-fractions')).transcription_minutes_remaining, 61.7);
  });

  test('activates a running trial, refuses an unpaid one with 402, and one that is not running', async () => {
    const switchAs = (id: string) =>
      service.inject({ method: 'POST', url: '/api/polar/trial/switch', headers: { authorization: `Bearer local-token-${id}` } });
    const answers = [];
    for (const id of ['wren-trial', 'kite-trial-unpaid', 'kite-trial-cancelled', 'kite']) answers.push((await switchAs(id)).statusCode);
    assert.deepEqual(answers, [200, 402, 400, 400]);
    const wren = (await service.inject({ url: '/api/user/balance', headers: { authorization: 'Bearer local-token-wren-trial' } })).json();
    assert.equal(wren.trial_ends_at, null);
    assert.equal(wren.transcription_minutes_remaining, 180 + 5 * 60);
    assert.equal((await service.inject({ method: 'POST', url: '/api/polar/trial/switch' })).statusCode, 401);
  });

  test('has no announcement and no referral bonus for anyone', async () => {
    assert.deepEqual((await service.inject({ url: '/api/announcements', headers: kite })).json(), { announcement: null });
    assert.deepEqual((await service.inject({ url: '/api/user/bonus', headers: kite })).json(), { bonus_hours: 0 });
    assert.equal((await service.inject({ url: '/api/announcements' })).statusCode, 401);
  });

  test('logs requests by account, never with their token', async () => {
    await service.inject({ url: '/api/health' });
    await service.inject({ url: '/api/user/balance', headers: kite });
    const log = (await service.inject({ url: '/__control/requests' })).json();
    assert.deepEqual(log, [
      { method: 'GET', path: '/api/health', account: null, body: null },
      { method: 'GET', path: '/api/user/balance', account: 'user-kite', body: null },
    ]);
    assert.doesNotMatch(JSON.stringify(log), /local-token/);
  });
});

describe('cross-origin requests', () => {
  test('are answered for the program and loopback pages, not for other sites', async () => {
    for (const origin of ['app://localhost', 'http://127.0.0.1:5173', 'http://localhost:4173']) {
      const preflight = await service.inject({
        method: 'OPTIONS',
        url: '/api/user/balance',
        headers: { origin, 'access-control-request-method': 'GET', 'access-control-request-headers': 'authorization' },
      });
      assert.equal(preflight.headers['access-control-allow-origin'], origin, origin);
      assert.match(String(preflight.headers['access-control-allow-headers']), /Authorization/);
    }
    const foreign = await service.inject({ url: '/api/health', headers: { origin: 'https://elsewhere.test' } });
    assert.equal(foreign.headers['access-control-allow-origin'], undefined);
  });
});

describe('the fault script', () => {
  const script = (payload: unknown) => service.inject({ method: 'POST', url: '/__control/faults', payload: payload as object });

  test('answers a status for the next N requests of a route, then the route again', async () => {
    assert.equal((await script({ method: 'GET', route: '/api/user/balance', times: 2, action: { kind: 'status', status: 503 } })).statusCode, 200);
    for (const expected of [503, 503, 200]) {
      assert.equal((await service.inject({ url: '/api/user/balance', headers: kite })).statusCode, expected);
    }
    const log = (await service.inject({ url: '/__control/requests' })).json() as Array<{ fault?: string }>;
    assert.deepEqual(log.map((entry) => entry.fault ?? null), ['status', 'status', null]);
  });

  test('matches by method, by prefix, and answers a body that is not JSON', async () => {
    await script([
      { method: 'POST', route: '/api/health', action: { kind: 'status', status: 500 } },
      { route: '/api/*', action: { kind: 'not-json' } },
    ]);
    const answer = await service.inject({ url: '/api/health' });
    assert.equal(answer.statusCode, 200);
    assert.throws(() => JSON.parse(answer.body));
    assert.equal((await service.inject({ url: '/api/health' })).json().status, 'ok');
    assert.equal((await service.inject({ url: '/__control/faults' })).json().length, 1);
    await service.inject({ method: 'DELETE', url: '/__control/faults' });
    assert.deepEqual((await service.inject({ url: '/__control/faults' })).json(), []);
  });

  test('drops the connection, or waits before answering, over a real socket', async () => {
    const origin = await service.listen({ host: '127.0.0.1', port: 0 });
    await script({ route: '/api/health', action: { kind: 'drop' } });
    await assert.rejects(fetch(`${origin}/api/health`));
    await script({ route: '/api/health', action: { kind: 'delay', ms: 50 } });
    assert.equal((await fetch(`${origin}/api/health`)).status, 200);
    const log = (await service.inject({ url: '/__control/requests' })).json() as Array<{ fault?: string }>;
    assert.deepEqual(log.map((entry) => entry.fault ?? null), ['drop', 'delay', null]);
  });

  test('refuses a fault it cannot read', async () => {
    for (const payload of [
      { route: 'api', action: { kind: 'drop' } },
      { route: '/api/health', times: 0, action: { kind: 'drop' } },
      { route: '/api/health', action: { kind: 'status', status: 99 } },
      { route: '/api/health', action: { kind: 'explode' } },
    ]) {
      assert.equal((await script(payload)).statusCode, 400, JSON.stringify(payload));
    }
  });
});

describe('the provider languages', () => {
  test('answer the list, and whatever the control endpoint sets in its place until a reset', async () => {
    const list = (await service.inject({ url: '/api/languages' })).json() as Array<{ value: string; label: string }>;
    assert.ok(list.length > 10);
    assert.ok(list.every((entry) => typeof entry.value === 'string' && typeof entry.label === 'string'));
    assert.deepEqual(list.slice(0, 2), [{ value: 'en', label: 'English' }, { value: 'es', label: 'Spanish' }]);

    await service.inject({ method: 'PATCH', url: '/__control', payload: { languages: [{ value: 1, label: {} }] } });
    assert.deepEqual((await service.inject({ url: '/api/languages' })).json(), [{ value: 1, label: {} }]);
    await service.inject({ method: 'POST', url: '/__control/reset' });
    assert.deepEqual((await service.inject({ url: '/api/languages' })).json(), list);
  });
});
