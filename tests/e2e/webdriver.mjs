// A small W3C WebDriver client over Node's fetch: only what the full-stack tests use.

// The key under which a found element's reference comes back.
export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// Starting the program (and its web processes) on a busy two-core machine can take a while; no single
// request is allowed to hang the test run, though.
const REQUEST_TIMEOUT_MS = 180_000;

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(
      `${method} ${path} -> HTTP ${status}: ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`,
    );
    this.status = status;
    this.code = value?.error;
  }
}

export async function request(baseUrl, method, path, body) {
  const response = await fetch(baseUrl + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, response.status, { message: text.slice(0, 500) });
  }
  if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

// Polls `probe` until it returns something other than undefined, null or false, and returns that. Probes that
// throw count as "not yet"; the last error is reported when the time is up.
export async function waitFor(what, probe, { timeoutMs = 60_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      // A page script's undefined arrives as null over WebDriver: both mean "not yet".
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

// A setting that tests/e2e/run_e2e.sh passes in the environment.
export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through tests/e2e/run_e2e.sh`);
  return value;
}

export class Session {
  static async start(baseUrl, capabilities) {
    const value = await request(baseUrl, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(baseUrl, value.sessionId, value.capabilities);
  }

  constructor(baseUrl, id, capabilities) {
    this.baseUrl = baseUrl;
    this.id = id;
    this.capabilities = capabilities;
  }

  call(method, path, body) {
    return request(this.baseUrl, method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.call('GET', '/url');
  }

  title() {
    return this.call('GET', '/title');
  }

  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  // `script` ends by calling its last argument with the result.
  executeAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args });
  }

  async findElement(css) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT_KEY];
  }

  async elementText(css) {
    return this.call('GET', `/element/${await this.findElement(css)}/text`);
  }

  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  async delete() {
    await request(this.baseUrl, 'DELETE', `/session/${this.id}`);
  }
}
