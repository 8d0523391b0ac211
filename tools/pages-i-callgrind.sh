#!/usr/bin/env bash
# Instructions per build and full draw of each screen of the model, layout, range and scanner
# pages under callgrind, for machines whose kernel does not let the benchmark count them itself.
# Only pages_i_bench_build is collected; the benchmark's "builds" counter gives how often it ran.
# Usage: tools/pages-i-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
for bench in $("$build/pages_i_bench" --benchmark_list_tests); do
    file=$(callgrind_file "$bench")
    csv=$(callgrind_run pages_i_bench "$bench" pages_i_bench_build 0.2 --benchmark_format=csv)
    echo "$csv" | awk -F, -v bench="$bench" -v file="$file" '
        /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); h[$i] = i }; next }
        h["builds"] { builds = $h["builds"]; label = $h["label"]; gsub(/"/, "", label) }
        END {
            while ((getline line < file) > 0) if (line ~ /^totals:/) { split(line, t, " "); total = t[2] }
            printf "%-28s %-26s %6d builds, %9.0f instructions each\n", bench, label, builds, total / builds
        }'
done
