#!/usr/bin/env bash
# Instructions per iteration of each GUI benchmark under callgrind, for machines whose kernel
# does not let the benchmark count them itself. Usage: tools/gui-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
# The iteration function's own call count gives the number of iterations.
run() { callgrind_per_call gui_bench "$1" "$2" 0.01; }
run BM_FullRedraw gui_bench_full_redraw
run BM_RefreshOneChangedLabel gui_bench_refresh_one_label
run BM_RefreshNothingChanged gui_bench_refresh_nothing
run BM_ScrollOneRow gui_bench_scroll_to
run BM_DialogOverAPageAndClose gui_bench_dialog_open_close
