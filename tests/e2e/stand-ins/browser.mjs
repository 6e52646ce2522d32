// The browser of the full-stack tests: `node browser.mjs <address> <record file>` fetches the address as a
// browser would show it, following redirects (so that a sign-in page's hand-off reaches the program's real
// callback server), and writes what happened to the record file as JSON:
//   { "url": <the address>, "hops": [{ "url", "status" } | { "url", "error" } | { "url", "refused" }] }
// one hop per address fetched, in order. Only loopback addresses are fetched: a hop to anywhere else is noted
// as refused and ends the visit. The record appears whole (written beside it, then renamed).
import { rename, writeFile } from 'node:fs/promises';

const MAX_HOPS = 10;
const HOP_TIMEOUT_MS = 30_000;

function onLoopback(address) {
  const host = address.hostname.replace(/^\[|\]$/g, '');
  return host === 'localhost' || host === '::1' || /^127(\.\d{1,3}){3}$/.test(host);
}

async function visit(start) {
  const hops = [];
  let url = start;
  for (let hop = 0; hop < MAX_HOPS; hop++) {
    let address;
    try {
      address = new URL(url);
    } catch {
      hops.push({ url, error: 'not an address' });
      break;
    }
    if (!/^https?:$/.test(address.protocol) || !onLoopback(address)) {
      hops.push({ url, refused: 'not a loopback http(s) address' });
      break;
    }
    let response;
    try {
      response = await fetch(address, { redirect: 'manual', signal: AbortSignal.timeout(HOP_TIMEOUT_MS) });
      // A browser reads the page it is shown; the server sees the whole exchange.
      await response.arrayBuffer();
    } catch (error) {
      hops.push({ url, error: String(error?.cause?.code ?? error?.message ?? error) });
      break;
    }
    hops.push({ url, status: response.status });
    const location = response.headers.get('location');
    if (response.status < 300 || response.status >= 400 || !location) break;
    url = new URL(location, address).href;
  }
  return { url: start, hops };
}

const [start, record] = process.argv.slice(2);
const result = await visit(start);
await writeFile(`${record}.part`, JSON.stringify(result));
await rename(`${record}.part`, record);
