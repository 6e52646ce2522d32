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

pulseaudio -n -F "$here/quellary-ci.pa" --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pulse.log" &
pa_pid=$!
cleanup() {
  kill "$pa_pid" 2>/dev/null || true
  wait "$pa_pid" 2>/dev/null || true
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
