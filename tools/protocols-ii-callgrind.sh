#!/usr/bin/env bash
# Instructions per callback step of the CC2500 protocol benchmarks under callgrind, for machines
# whose kernel does not let the benchmark count them itself: only the measured ticks are
# collected, and their count comes from the benchmark's "steps" counter.
# Usage: tools/protocols-ii-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
benches=$("$build/protocols_ii_bench" --benchmark_list_tests | sed 's|/.*||')
for bench in $benches; do
    steps=$(valgrind --tool=callgrind --callgrind-out-file="$out/$bench" \
        --toggle-collect='*measured_tick*' "$build/protocols_ii_bench" \
        --benchmark_filter="^$bench/" --benchmark_format=csv 2>/dev/null |
        awk -F, -v b="$bench" 'index($1, b) { for (i = 1; i <= NF; i++) if (h[i] == "steps") print $i }
                               /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); h[i] = $i } }')
    awk -v bench="$bench" -v steps="$steps" \
        '/^totals:/ { printf "%-22s %6.0f instructions per step (%s steps)\n", bench, $2 / steps, steps }' \
        "$out/$bench"
done
