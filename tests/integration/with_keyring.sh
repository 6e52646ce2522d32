#!/usr/bin/env bash
# Runs a test binary against a Secret Service of its own: a private session bus (keyring/session-bus.conf) and
# a GNOME Keyring daemon whose login keyring is unlocked with an empty password, in fresh HOME and XDG
# folders. The binary runs twice: first every test but SecretServiceGone.*, then those, which end the keyring
# (its process id is in QUELLARY_TEST_KEYRING_PID). Bus and keyring are stopped however the binary ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--in-session" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/quellary-keyring-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export QUELLARY_TEST_WORK="$work"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  # dbus-run-session ends the bus when the inner run ends.
  dbus-run-session --config-file="$here/keyring/session-bus.conf" -- "$0" --in-session "$@"
  exit
fi
shift
work="$QUELLARY_TEST_WORK"

# --unlock reads the password from standard input: an empty line is the empty password (with no line at all
# the daemon makes no login keyring). The keyring is created, unlocked and made the default collection.
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
keyring_pid=$!
cleanup() {
  kill "$keyring_pid" 2>/dev/null || true
  wait "$keyring_pid" 2>/dev/null || true
}
trap cleanup EXIT

collections() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections 2>/dev/null
}
for _ in $(seq 200); do
  collections | grep -q '/collection/login"' && break
  if ! kill -0 "$keyring_pid" 2>/dev/null; then
    echo "with_keyring: the keyring daemon ended at start:" >&2
    cat "$work/keyring.log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! collections | grep -q '/collection/login"'; then
  echo "with_keyring: the keyring daemon made no login keyring" >&2
  cat "$work/keyring.log" >&2
  exit 1
fi

export QUELLARY_TEST_KEYRING_PID="$keyring_pid"
binary="$1"
shift
"$binary" --gtest_filter='-SecretServiceGone.*' "$@"
"$binary" --gtest_filter='SecretServiceGone.*' "$@"
