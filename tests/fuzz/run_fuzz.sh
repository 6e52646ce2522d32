#!/usr/bin/env bash
# Runs every fuzz target for a short, bounded time on its committed seeds (tests/fuzz/corpus/<target>/), two
# at a time, and then the web interface's markdown renderer under a Node loop of its own (web/fuzz/). Inputs the
# fuzzer finds go to a scratch folder, never into the committed seeds; a crash, a leak, a sanitizer report or an
# input slower than the per-input limit fails the run and is kept under <build>/artifacts/ to be replayed with
# `<build>/fuzz_<target> <file>` (or `node web/fuzz/markdown-fuzz.mjs --replay <file>`).
# Usage: run_fuzz.sh <build folder> [seconds per target]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/work"
rm -rf "$work" && mkdir -p "$work" "$build/artifacts"

run_one() {
  local target=$1 build=$2 seconds=$3 here=$4 work=$5
  mkdir -p "$work/$target"
  # Patterns and paths longer than a path can be are no case worth the time; feeds and calls may be long.
  local max_len=65536
  case $target in glob | path_scope) max_len=4096 ;; esac
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$work/$target" "$here/corpus/$target" >"$work/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $target: FAILED" >&2
    tail -n 40 "$work/$target.log" >&2
    return 1
  fi
}
export -f run_one

targets=(sign_in_request command_arguments glob path_scope release_feed byte_range hand_over_framing)
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$here" "$work"

node "$here/../../web/fuzz/markdown-fuzz.mjs" "$here/corpus/markdown" "$seconds" "$build/artifacts/markdown-"
