// Repeats one failing service call with exponential back-off. An abort, a failure marked `noRetry` and a client
// error (a 4xx other than 429) end it at once: asking again would get the same answer.

function fieldOf(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[name] : undefined;
}

/** The HTTP status a failure carries: its `status`, else its `statusCode`, else its response's `status`. */
export function statusOf(error: unknown): number | undefined {
  const candidates = [fieldOf(error, 'status'), fieldOf(error, 'statusCode'), fieldOf(fieldOf(error, 'response'), 'status')];
  const found = candidates.find((value) => value !== undefined && value !== null);
  return typeof found === 'number' ? found : undefined;
}

function isFinal(error: unknown): boolean {
  if (fieldOf(error, 'name') === 'AbortError') return true;
  if (fieldOf(error, 'noRetry')) return true;
  const status = statusOf(error);
  return status !== undefined && status !== 0 && status >= 400 && status <= 499 && status !== 429;
}

function messageOf(error: unknown): string {
  const message = fieldOf(error, 'message');
  return typeof message === 'string' ? message : String(error);
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Runs `operation` up to `retries` + 1 times and gives its first result. It is called afresh for every attempt,
 * so whatever it computes inside (a signed address, a request body) is computed again. The waits (base x 2^i)
 * are not cut short by an abort: the next attempt is expected to fail with the abort itself.
 */
export async function withRetry<T>(operation: () => Promise<T>, retries = 3, baseDelayMs = 2000): Promise<T> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await operation();
    } catch (error) {
      if (isFinal(error) || attempt >= retries) throw error;
      const delay = baseDelayMs * 2 ** attempt;
      await wait(delay);
      console.warn(`Attempt ${attempt + 1}/${retries + 1} failed (${messageOf(error)}). Retrying in ${delay}ms...`);
    }
  }
}
