#!/usr/bin/env bash
# Instructions per iteration of the protocol benchmarks under callgrind, for machines whose kernel
# does not let the benchmark count them itself.
# Usage: tools/protocol-callgrind.sh [build-bench] [benchmark program, default protocol_bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
program=${2:-protocol_bench}
# Every case runs a fixed 200000 iterations.
for name in $("$build/$program" --benchmark_list_tests); do
    bench=${name%%/*}
    valgrind --tool=callgrind --callgrind-out-file="$out/$bench" --toggle-collect="*$bench(*" \
        "$build/$program" --benchmark_filter="^$bench/" >/dev/null 2>&1
    awk -v bench="$bench" '/^totals:/ { printf "%-28s %.0f instructions per iteration\n", bench, $2 / 200000 }' \
        "$out/$bench"
done
