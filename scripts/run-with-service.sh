#!/usr/bin/env bash
# Starts the local service (tools/local-service) and then the program beside it; stops the service when the
# program ends. When the service cannot start (its port is taken, say), it says why and stops: the program
# would otherwise start against no service at all.
#   run-with-service.sh <program> [program arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/quellary-service.XXXXXX")
service=
cleanup() {
  [ -z "$service" ] || kill "$service" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The sign-in page lets you choose which fixture account to sign in as.
(cd tools/local-service && exec node --import tsx src/main.ts --sign-in pick) >"$log" 2>&1 &
service=$!

# The service's first line says where it listens; if it ends first, its output says why.
for _ in $(seq 200); do
  if grep -q '^listening on ' "$log"; then break; fi
  if ! kill -0 "$service" 2>/dev/null; then
    wait "$service" 2>/dev/null || true
    service=
    echo "make run: the local service could not start, so the program is not started:" >&2
    sed 's/^/  /' "$log" >&2
    echo "  Another program (another local service?) may be using its port: stop it, or start the service on" >&2
    echo "  another port with QUELLARY_SERVICE_PORT and build the program for it (VITE_SERVICE_ORIGIN for the page," >&2
    echo "  QUELLARY_SERVICE_WEB_ORIGIN for the sign-in server)." >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on ' "$log"; then
  echo "make run: the local service did not say where it listens within 20 s; its output:" >&2
  sed 's/^/  /' "$log" >&2
  exit 1
fi
echo "make run: the local service is $(sed -n 's/^listening on //p' "$log" | head -n 1)"

status=0
"$@" || status=$?
exit "$status"
