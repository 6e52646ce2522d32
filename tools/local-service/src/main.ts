// Starts the local service on a loopback port: `tsx src/main.ts [--port N] [--storage-dir D] [--sign-in pick|A]`
// (N = 0 picks a free port).
// The first line it prints is "listening on <origin>", which scripts and tests read.
import { parseArgs } from 'node:util';

import { accountOf } from './fixtures.ts';
import { buildService } from './server.ts';

export const DEFAULT_PORT = 4780;

const { values } = parseArgs({
  options: { port: { type: 'string' }, 'storage-dir': { type: 'string' }, 'sign-in': { type: 'string' } },
});
const port = Number(values.port ?? process.env['QUELLARY_SERVICE_PORT'] ?? DEFAULT_PORT);
if (!Number.isInteger(port) || port < 0 || port > 65_535) {
  console.error(`local-service: not a port: ${values.port}`);
  process.exit(2);
}

// A storage folder given here outlives the service, so that a restarted service still holds its uploads.
const storageDir = values['storage-dir'];
const service = buildService(storageDir === undefined ? {} : { storageDir });
// `--sign-in pick` makes the sign-in page show the fixture accounts to choose from, as `make run` wants it;
// `--sign-in <account>` signs in as that account at once (the default: plover).
const signIn = values['sign-in'];
if (signIn !== undefined) {
  if (signIn !== 'pick' && !accountOf(signIn)) {
    console.error(`local-service: --sign-in takes "pick" or an account id, not ${signIn}`);
    process.exit(2);
  }
  service.quellary.startOptions.signIn = signIn;
}
try {
  const origin = await service.listen({ host: '127.0.0.1', port });
  service.quellary.origin = origin;
  console.log(`listening on ${origin}`);
} catch (error) {
  console.error('local-service: cannot listen:', error instanceof Error ? error.message : error);
  process.exit(1);
}

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    void service.close().then(() => process.exit(0));
  });
}
