#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build, then the desktop tick measurement.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for bin in "$build"/*_bench; do
    [ -x "$bin" ] || continue
    echo "== $(basename "$bin")"
    "$bin" --benchmark_counters_tabular=true
done
echo "== desktop tick (10 s)"
"$build"/ticktime 10
echo "== emulator on its main screen, then the channel monitor, timers running (10 s each, Xvfb)"
"$build"/emulator_idle "$build"/qaro10 10
