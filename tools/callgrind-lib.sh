# shellcheck shell=bash
# Sourced by the tools/*-callgrind.sh scripts, which count the instructions of the benchmarks
# under callgrind on machines whose kernel does not let the benchmarks count them themselves.
# Sets build (the script's first argument, default build-bench) and out (a scratch folder for
# the profiles, removed on exit).
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
callgrind_tools=$(dirname "${BASH_SOURCE[0]}")

# callgrind_file BENCH: the profile of the benchmark BENCH (its full name).
callgrind_file() { echo "$out/$(echo "$1" | tr '/:' '__')"; }

# callgrind_run PROGRAM BENCH FN MIN_TIME [OPTION...]: runs the one benchmark BENCH of PROGRAM
# under callgrind, collecting only inside FN, into callgrind_file BENCH; the benchmark's own
# output is passed on.
callgrind_run() {
    local program=$1 bench=$2 fn=$3 min_time=$4
    shift 4
    valgrind --tool=callgrind --callgrind-out-file="$(callgrind_file "$bench")" \
        --toggle-collect="$fn" "$build/$program" --benchmark_filter="^$bench\$" \
        --benchmark_min_time="$min_time" "$@" 2>/dev/null
}

# callgrind_per_call PROGRAM BENCH FN MIN_TIME [AWK OPTION...]: instructions per iteration of
# BENCH, the calls of FN counting the iterations (tools/callgrind-per-call.awk).
callgrind_per_call() {
    local program=$1 bench=$2 fn=$3 min_time=$4
    shift 4
    callgrind_run "$program" "$bench" "$fn" "$min_time" >/dev/null
    awk -v bench="$bench" -v fn="$fn" "$@" -f "$callgrind_tools/callgrind-per-call.awk" \
        "$(callgrind_file "$bench")"
}
