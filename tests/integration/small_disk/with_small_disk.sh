#!/usr/bin/env bash
# Runs a command with its temporary folder on a file system of its own that holds only a little: a tmpfs of
# the given size in a private mount namespace, so the mount is seen by the command alone and goes with it.
# Exits 77 (skipped) where the machine does not allow a private mount.
set -euo pipefail
size=${1:?size, such as 2m}
shift
mount_point=$(mktemp -d "${TMPDIR:-/tmp}/quellary-small-disk-XXXXXX")
trap 'rmdir "$mount_point" 2>/dev/null || true' EXIT
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "with_small_disk: no private mount namespace here; skipped" >&2
  exit 77
fi
unshare -m --propagation private bash -c '
  set -euo pipefail
  mount -t tmpfs -o "size=$1,mode=700" quellary-small-disk "$2" || exit 77
  export TMPDIR="$2"
  shift 2
  exec "$@"
' small-disk "$size" "$mount_point" "$@"
