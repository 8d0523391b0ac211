#!/usr/bin/env bash
# Instructions per iteration of each mixer-page benchmark under callgrind, for machines whose
# kernel does not let the benchmark count them itself. Usage: tools/pages-ii-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
# The iteration function's own call count gives the number of iterations.
run() { callgrind_per_call pages_ii_bench "$1" "$2" 0.1 -v width=38; }
run BM_MixerList16Channels pages_ii_bench_list_build
run BM_MixerListRedraw pages_ii_bench_redraw
run BM_ComplexEditorBuild pages_ii_bench_complex_build
run BM_ComplexEditorRedraw pages_ii_bench_redraw
run BM_ComplexEditorGraphsFollowTheStick pages_ii_bench_stick_move
