#!/usr/bin/env bash
# Runs a program under a virtual X server, with a home and XDG folders of its own that are removed afterwards.
#   run_with_display.sh <program> [arguments...]
set -euo pipefail
if [ -z "${QUELLARY_DISPLAY_READY:-}" ]; then
  export QUELLARY_DISPLAY_READY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quellary-display.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export GIO_USE_VFS=local
status=0
"$@" || status=$?
exit "$status"
