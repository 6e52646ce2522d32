#!/usr/bin/env bash
# Runs the native benchmarks from a build folder: the capture one against a sound server of its
# own, the stop one on the fake audio layer, the file read through the headless program.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
"$here/../tests/integration/with_pulse.sh" "$build/bench/capture_cpu_bench" 60
"$here/../tests/integration/with_pulse.sh" "$build/bench/mic_start_bench" 5
"$build/bench/stop_bench" 30
"$build/bench/read_file_bench" 300
