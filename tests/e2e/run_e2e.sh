#!/usr/bin/env bash
# Full-stack tests: the real program under a virtual X server, driven through WebKitWebDriver by the Node test
# files beside this script.
#   run_e2e.sh <program> <artifacts folder> <web build folder (dist) embedded in the program> [x_windows]
# x_windows (tests/e2e/x_windows.cpp) lets the tests see the program's windows from outside.
# QUELLARY_E2E_FILES names another folder of *.test.mjs files to run in this set-up (the start-up benchmark).
# The program gets a home, data and runtime folders of its own, so that nothing of the user's (or of another
# run) is read, and nothing is left behind but the artefacts.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 <program> <artifacts folder> <web build folder> [x_windows]" >&2
  exit 2
fi
program=$(realpath "$1")
artifacts=$2
dist=$(realpath "$3")
x_windows=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")" && pwd)

for tool in xvfb-run xauth WebKitWebDriver node setsid; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

# First pass: a network of its own for the run, so that the local service can listen on the port the program
# was built to reach (127.0.0.1:4780 unless configured otherwise) however many runs share the machine.
if [ -z "${QUELLARY_E2E_NETWORK_READY:-}" ]; then
  export QUELLARY_E2E_NETWORK_READY=1
  ip_tool=$(PATH="$PATH:/usr/sbin:/sbin" command -v ip) || { echo "e2e: ip is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
  exec unshare --net --map-root-user -- sh -c '"$0" link set lo up && exec "$@"' "$ip_tool" "$0" "$@"
fi

# Second pass: start the virtual screen and run the third pass inside it.
if [ -z "${QUELLARY_E2E_DISPLAY_READY:-}" ]; then
  export QUELLARY_E2E_DISPLAY_READY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quellary-e2e.XXXXXX")
driver_pid=

# The driver runs in a process group of its own, which the program and its web processes join: stopping the
# group stops everything this run started, also a program that a failed session left behind.
stop_driver() {
  [ -n "$driver_pid" ] || return 0
  kill -TERM -- "-$driver_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 -- "-$driver_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$driver_pid" 2>/dev/null || true
  wait "$driver_pid" 2>/dev/null || true
  driver_pid=
}

cleanup() {
  local status=$?
  stop_driver
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# No session bus in a test run: keep GIO from trying to start one.
unset DBUS_SESSION_BUS_ADDRESS
export GIO_USE_VFS=local

# The desktop's opener (xdg-open, found on the search path) is a stand-in (stand-ins/xdg-open) that notes
# each run's arguments in a file of its own below $QUELLARY_OPENED_DIR and acts as the browser for loopback
# addresses: links that the program hands to the desktop are seen by the tests, sign-in reaches the program's
# callback server, and no real browser starts. hooks.mjs reads what it noted.
export QUELLARY_OPENED_DIR="$scratch/opened"
mkdir -p "$scratch/bin" "$QUELLARY_OPENED_DIR"
ln -s "$here/stand-ins/xdg-open" "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"

# A free loopback port, chosen by the kernel. Another process could take it before the driver binds it; the
# start is then simply tried again on a new port.
free_port() {
  node -e 'const s = require("net").createServer();
           s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

driver_log="$artifacts/webdriver.log"
program_log="$artifacts/program.log"
: >"$driver_log"
: >"$program_log"
# Read by program_with_log.sh, which the driver starts with the driver's environment.
export QUELLARY_PROGRAM_LOG="$program_log"
started=
for attempt in 1 2 3; do
  port=$(free_port)
  setsid WebKitWebDriver --port="$port" >>"$driver_log" 2>&1 &
  driver_pid=$!
  if node "$here/wait_for_driver.mjs" "http://127.0.0.1:$port" "$driver_pid"; then
    started=1
    break
  fi
  stop_driver
done
if [ -z "$started" ]; then
  echo "e2e: WebKitWebDriver did not start; its output:" >&2
  cat "$driver_log" >&2
  exit 1
fi

status=0
export QUELLARY_PROGRAM="$program"
export QUELLARY_PROGRAM_WRAPPER="$here/program_with_log.sh"
export QUELLARY_WEBDRIVER_URL="http://127.0.0.1:$port"
export QUELLARY_ARTIFACTS="$artifacts"
export QUELLARY_DATA_HOME="$XDG_DATA_HOME"
export QUELLARY_DIST_DIR="$dist"
export QUELLARY_X_WINDOWS="$x_windows"
run_files() { node --test --test-concurrency=1 "$@"; }
# A file whose page went away under it cannot end its session, and leaves its program running; as the program
# runs once, every later file's start would be handed to it: it is ended, and the log says so.
end_left_program() {
  pkill -f -x -- "$program --automation" || return 0
  echo "e2e: $(basename "$1") left the program running; ended it" >&2
  for _ in $(seq 100); do pgrep -f -x -- "$program --automation" >/dev/null || return 0; sleep 0.05; done
  pkill -KILL -f -x -- "$program --automation" || true
}
# Each file starts the program afresh. A start that the virtual X server refuses now and then ("no display to
# open") would fail a whole file on the machine rather than on the program: such a file gets one more run, and
# the log says so.
for file in "${QUELLARY_E2E_FILES:-$here}"/*.test.mjs; do
  if ! run_files "$file"; then
    end_left_program "$file"
    if grep -q "no display to open" "$program_log"; then
      echo "e2e: $(basename "$file") lost the display while the program started; running it once more" >&2
      : >"$program_log"
      run_files "$file" || status=$?
    else
      status=1
    fi
  fi
  end_left_program "$file"
done

if [ "$status" -ne 0 ]; then
  echo "e2e: failed; the program's output ($program_log) ends with:" >&2
  tail -n 80 "$program_log" >&2
  echo "e2e: the driver's output ($driver_log) ends with:" >&2
  tail -n 20 "$driver_log" >&2
fi
exit "$status"
