#!/usr/bin/env bash
# Runs a command against a PulseAudio server of its own: the project's configuration, a private runtime
# folder, no desktop session. The server is stopped by its process id however the command ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quellary-pulse-XXXXXX")
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
unset DBUS_SESSION_BUS_ADDRESS

# A test may hold the server up or put a new one in its place: it starts that one as this script does.
export QUELLARY_PULSE_CONFIG="$here/quellary-ci.pa" QUELLARY_PULSE_LOG="$work/pulse.log"
pulseaudio -n -F "$QUELLARY_PULSE_CONFIG" --daemonize=no --exit-idle-time=-1 --log-target=file:"$QUELLARY_PULSE_LOG" &
pa_pid=$!
# Ends a server of this runtime folder by its process id, also one that was left held up.
end_server() {
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
}
cleanup() {
  end_server "$pa_pid"
  wait "$pa_pid" 2>/dev/null || true
  # The server that a test started in the first one's place names itself in the runtime folder.
  if replacement=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null) && [ "$replacement" != "$pa_pid" ] &&
    [ "$(cat "/proc/$replacement/comm" 2>/dev/null)" = pulseaudio ]; then
    end_server "$replacement"
    for _ in $(seq 100); do kill -0 "$replacement" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 200); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$pa_pid" 2>/dev/null; then
    echo "with_pulse: the sound server ended at start:" >&2
    cat "$work/pulse.log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with_pulse: the sound server did not answer" >&2
  cat "$work/pulse.log" >&2
  exit 1
fi
"$@"
