#!/usr/bin/env bash
# Instructions per refresh of the monitor benchmarks under callgrind, for machines whose kernel
# does not let the benchmark count them itself: only the measured refreshes are collected.
# Usage: tools/monitors-callgrind.sh [build-bench]
set -euo pipefail
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bench in $("$build/monitors_bench" --benchmark_list_tests); do
    file="$out/$(echo "$bench" | tr / _)"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect=monitors_bench_refresh \
        "$build/monitors_bench" --benchmark_filter="^$bench\$" --benchmark_min_time=0.1 \
        >/dev/null 2>&1
    awk -v bench="$bench" -v fn=monitors_bench_refresh -f "$(dirname "$0")/callgrind-per-call.awk" \
        "$file"
done
