#!/usr/bin/env bash
# Instructions per iteration of each GUI benchmark under callgrind, for machines whose kernel
# does not let the benchmark count them itself. Usage: tools/gui-callgrind.sh [build-bench]
set -euo pipefail
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
    local bench=$1 fn=$2
    valgrind --tool=callgrind --callgrind-out-file="$out/$bench" --toggle-collect="$fn" \
        "$build/gui_bench" --benchmark_filter="$bench\$" --benchmark_min_time=0.01 >/dev/null 2>&1
    # The iteration function's own call count gives the number of iterations.
    awk -v bench="$bench" -v fn="$fn" -f "$(dirname "$0")/callgrind-per-call.awk" "$out/$bench"
}
run BM_FullRedraw gui_bench_full_redraw
run BM_RefreshOneChangedLabel gui_bench_refresh_one_label
run BM_RefreshNothingChanged gui_bench_refresh_nothing
run BM_ScrollOneRow gui_bench_scroll_to
run BM_DialogOverAPageAndClose gui_bench_dialog_open_close
