#!/usr/bin/env bash
# Instructions per iteration of the protocol benchmarks under callgrind, for machines whose kernel
# does not let the benchmark count them itself. Usage: tools/protocol-callgrind.sh [build-bench]
set -euo pipefail
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bench in BM_QaroStep BM_QaroStepWithTelemetry BM_TickWithMixerAndQaro; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$bench" --toggle-collect="*$bench(*" \
        "$build/protocol_bench" --benchmark_filter="^$bench/" >/dev/null 2>&1
    # The benchmarks run a fixed 200000 iterations.
    awk -v bench="$bench" '/^totals:/ { printf "%-26s %.0f instructions per iteration\n", bench, $2 / 200000 }' \
        "$out/$bench"
done
