#!/usr/bin/env bash
# Instructions per refresh of the monitor benchmarks under callgrind, for machines whose kernel
# does not let the benchmark count them itself: only the measured refreshes are collected.
# Usage: tools/monitors-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
for bench in $("$build/monitors_bench" --benchmark_list_tests); do
    callgrind_per_call monitors_bench "$bench" monitors_bench_refresh 0.1
done
