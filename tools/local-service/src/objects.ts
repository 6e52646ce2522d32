// The service's object storage: bytes by key, reached through signed addresses that expire. The addresses carry
// their own right of access, so storage answers nothing that comes with an API token.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

import type { ServiceContext } from './context.ts';

export interface StoredObject {
  bytes: Buffer;
  contentType: string;
}

/** How long a read address stays good unless the control endpoint says otherwise. */
export const DEFAULT_READ_TTL_SECONDS = 3600;

export class ObjectStore {
  private objects = new Map<string, StoredObject>();
  // New each start: an address signed by an earlier run is not honoured.
  private readonly secret = randomBytes(32);
  readTtlSeconds = DEFAULT_READ_TTL_SECONDS;

  constructor(private readonly context: ServiceContext) {
    context.onReset(() => {
      this.objects.clear();
      this.readTtlSeconds = DEFAULT_READ_TTL_SECONDS;
    });
  }

  get(key: string): StoredObject | undefined {
    return this.objects.get(key);
  }

  put(key: string, object: StoredObject): void {
    this.objects.set(key, object);
  }

  delete(key: string): void {
    this.objects.delete(key);
  }

  private signature(method: string, key: string, expires: number): string {
    return createHmac('sha256', this.secret).update(`${method}\n${key}\n${expires}`).digest('hex');
  }

  /** An address for one method on one key, good for `ttlSeconds` from now; its path is the key. */
  sign(method: 'GET' | 'PUT', key: string, ttlSeconds = this.readTtlSeconds): string {
    const expires = Math.floor(this.context.now().getTime() / 1000) + ttlSeconds;
    const query = new URLSearchParams({ expires: String(expires), signature: this.signature(method, key, expires) });
    return `${this.context.origin}/${key}?${query.toString()}`;
  }

  /** Why an address may not be used now, or null when it may. */
  refusal(method: string, key: string, query: Record<string, unknown>): string | null {
    const expires = Number(query['expires']);
    const given = typeof query['signature'] === 'string' ? Buffer.from(query['signature'], 'hex') : Buffer.alloc(0);
    const wanted = Buffer.from(this.signature(method, key, expires), 'hex');
    if (!Number.isInteger(expires) || given.length !== wanted.length || !timingSafeEqual(given, wanted)) return 'Signature does not match';
    if (expires < Math.floor(this.context.now().getTime() / 1000)) return 'Request has expired';
    return null;
  }
}
