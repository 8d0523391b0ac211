#!/usr/bin/env bash
# Instructions per callback step of the DSM, WK2x01, J6Pro, WFLY, Corona and E010 benchmarks under
# callgrind, for machines whose kernel does not let the benchmark count them itself. Only the
# ticks are counted, not the restarts of a bind between them.
# Usage: tools/protocols-i-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
benches=$("$build/protocols_i_bench" --benchmark_list_tests | sed 's,/.*,,')
for bench in $benches; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$bench" --collect-atstart=no \
        --toggle-collect='headless::advance_ms(*' \
        "$build/protocols_i_bench" --benchmark_filter="^$bench/" >/dev/null 2>&1
    # The benchmarks run a fixed 50000 iterations.
    awk -v bench="$bench" '/^totals:/ { printf "%-22s %.0f instructions per step\n", bench, $2 / 50000 }' \
        "$out/$bench"
done
