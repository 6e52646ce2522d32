// What the browser tests stand on: the local service, a test build of the page against it, a loopback static
// server for that build, and the system Chromium with a fake host injected before the page's scripts.
import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';

import { fakeHostSource, type FakeHostScript } from '../platform/fake-host';

const here = path.dirname(fileURLToPath(import.meta.url));
export const WEB = path.resolve(here, '..');
const REPO = path.resolve(WEB, '..');
const SERVICE = path.join(REPO, 'tools/local-service');
const BUILD = path.join(REPO, 'build/web-e2e/dist');
export const ARTIFACTS = path.join(REPO, 'build/test-artifacts/web');

/** Flags that keep the system Chromium quiet and off the network. */
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function run(command: string, args: string[], env: NodeJS.ProcessEnv, cwd: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${command} ${args.join(' ')} failed:\n${errors}`))));
  });
}

export interface LocalService {
  origin: string;
  stop(): Promise<void>;
}

/** Starts tools/local-service on a free loopback port, as `make run` starts it on its own port. */
export async function startLocalService(): Promise<LocalService> {
  const child: ChildProcess = spawn(path.join(SERVICE, 'node_modules/.bin/tsx'), ['src/main.ts', '--port', '0'], {
    cwd: SERVICE,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout! });
  const [first] = (await once(lines, 'line')) as [string];
  const origin = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first)?.[1];
  if (!origin) throw new Error(`the local service said: ${first}`);
  return {
    origin,
    async stop() {
      child.kill('SIGTERM');
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

/** The local service's control endpoint, for the switches and the request log. */
export function serviceControl(origin: string) {
  return {
    async set(switches: Record<string, unknown>): Promise<void> {
      const answer = await fetch(`${origin}/__control`, {
        method: 'PATCH',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(switches),
      });
      if (!answer.ok) throw new Error(`control: ${answer.status}`);
    },
    requests: async (): Promise<Array<{ method: string; path: string; account: string | null }>> =>
      (await fetch(`${origin}/__control/requests`)).json(),
    /** Any control route, with an optional JSON body; a refusal throws. Gives the JSON answer. */
    async call(method: string, route: string, body?: unknown): Promise<unknown> {
      const answer = await fetch(`${origin}${route}`, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? null : JSON.stringify(body),
      });
      if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status}`);
      return answer.json();
    },
    /** The service as it started: no switches, fixtures or logged requests of an earlier test. */
    async reset(): Promise<void> {
      await fetch(`${origin}/__control/reset`, { method: 'POST' });
    },
  };
}

/** Calls of the service's own routes as the user whose session token is `token`; a refusal throws. */
export function serviceAs(origin: string, token: string) {
  const authorization = { Authorization: `Bearer ${token}` };
  return async (method: string, route: string, body?: unknown): Promise<Record<string, unknown>> => {
    const answer = await fetch(`${origin}${route}`, {
      method,
      headers: body === undefined ? authorization : { ...authorization, 'Content-Type': 'application/json' },
      body: body === undefined ? null : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status} ${await answer.text()}`);
    return (await answer.json()) as Record<string, unknown>;
  };
}

/** Builds the page into a scratch folder against the given service, with the test hooks switched on. */
export async function buildPage(serviceOrigin: string): Promise<string> {
  await rm(BUILD, { recursive: true, force: true });
  await run(
    path.join(WEB, 'node_modules/.bin/vite'),
    ['build', '--logLevel', 'error'],
    // The test runner sets NODE_ENV=test, which would give the development build of React.
    {
      NODE_ENV: 'production',
      QUELLARY_WEB_OUT_DIR: BUILD,
      QUELLARY_WEB_TEST_PAGES: '1',
      VITE_SERVICE_ORIGIN: serviceOrigin,
      VITE_QUELLARY_TEST_HOOKS: '1',
    },
    WEB,
  );
  return BUILD;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
};

export interface StaticServer {
  origin: string;
  /** Headers of every request that reached the server, by path. */
  seen: Array<{ path: string; headers: IncomingHttpHeaders }>;
  stop(): Promise<void>;
}

/** Serves a folder on a free loopback port, as the host serves the embedded files. */
export async function serveFolder(root: string): Promise<StaticServer> {
  const seen: StaticServer['seen'] = [];
  const server: Server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    seen.push({ path: pathname, headers: request.headers });
    const file = path.join(root, pathname === '/' ? 'index.html' : pathname);
    // Answers the page's own cross-origin probes too, so that a test can see which headers arrived.
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.setHeader('Access-Control-Allow-Headers', 'Authorization');
    if (request.method === 'OPTIONS') return void response.writeHead(204).end();
    if (!file.startsWith(root)) return void response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('no port');
  return {
    origin: `http://127.0.0.1:${address.port}`,
    seen,
    stop: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export interface Browser {
  context: BrowserContext;
  profile: string;
  close(): Promise<void>;
}

export async function launchBrowser(): Promise<Browser> {
  await mkdir(ARTIFACTS, { recursive: true });
  const profile = await mkdtemp(path.join(tmpdir(), 'quellary-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    profile,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export interface Stage {
  /** The test build of the page, served on a free loopback port. */
  readonly pages: StaticServer;
  readonly browser: Browser;
}

/**
 * The test build served and a browser launched for the calling test file: both are there from its first
 * `beforeAll` on (registered before the file's own hooks) and stopped after its last test.
 */
export function stageForFile(): Stage {
  let pages: StaticServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    pages = await serveFolder(inject('dist'));
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await pages?.stop();
  });
  const ready = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('the stage is set in beforeAll');
    return value;
  };
  return {
    get pages() {
      return ready(pages);
    },
    get browser() {
      return ready(browser);
    },
  };
}

/** Opens a page whose host is the fake host (reachable from tests as window.__QUELLARY_FAKE_HOST__). */
export async function openWithFakeHost(context: BrowserContext, url: string, script: FakeHostScript = {}): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript({
    content: `window.__QUELLARY_FAKE_HOST__ = ${fakeHostSource(script)};
              window.__QUELLARY_IPC__ = window.__QUELLARY_FAKE_HOST__;`,
  });
  await page.goto(url);
  return page;
}

/**
 * Opens a page as a user who signed in earlier: the stored user in the page's storage and the token in the fake
 * host's secret store, both in place before the page's own scripts run. Other stored keys can come along.
 */
export async function signedInPage(
  browser: Browser,
  url: string,
  user: Record<string, unknown>,
  token: string,
  stored: Record<string, string> = {},
): Promise<Page> {
  const page = await browser.context.newPage();
  // Only on the first load: a sign-out's reload must find the storage as the program left it.
  await page.addInitScript(
    ({ user, stored }) => {
      if (sessionStorage.getItem('__signed_in_seeded__')) return;
      sessionStorage.setItem('__signed_in_seeded__', '1');
      localStorage.setItem('desktop_user', JSON.stringify(user));
      for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    },
    { user, stored },
  );
  await page.addInitScript({
    content: `window.__QUELLARY_FAKE_HOST__ = ${fakeHostSource({ secrets: { desktop_session_token: token } })};
              window.__QUELLARY_IPC__ = window.__QUELLARY_FAKE_HOST__;`,
  });
  await page.goto(url);
  return page;
}

/** Waits until every animation that ends has ended (the endless ones keep running), for a still screenshot. */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
}

/** Keeps a screenshot of the page, once still, among the artefacts as `<name>.png`. */
export async function keepShot(page: Page, name: string): Promise<void> {
  await settle(page);
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}.png`) });
}
