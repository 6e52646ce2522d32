// Waits until the WebDriver service at argv[2] answers /status as ready, or its process (argv[3]) has ended.
// Exit status 0 when ready.
const [baseUrl, pid] = process.argv.slice(2);
const deadline = Date.now() + 60_000;

function alive() {
  try {
    process.kill(Number(pid), 0);
    return true;
  } catch {
    return false;
  }
}

while (Date.now() < deadline && alive()) {
  try {
    const response = await fetch(`${baseUrl}/status`, { signal: AbortSignal.timeout(5_000) });
    if (response.ok && (await response.json()).value?.ready) process.exit(0);
  } catch {
    // not listening yet
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
}
process.exit(1);
