#!/usr/bin/env bash
# Instructions per mixer cycle under callgrind, for machines whose kernel does not let the
# benchmark count them itself. Usage: tools/mixer-callgrind.sh [build-bench]
set -euo pipefail
build=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for model in Typical WorstCase; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$model" \
        --toggle-collect='MIXER_CalcChannels()' "$build/mixer_bench" \
        --benchmark_filter="BM_MixerCycle$model\$" --benchmark_min_time=0.01 >/dev/null 2>&1
    # Every cycle reads the 20 inputs once: their call count gives the number of cycles.
    awk -v model="$model" '
        /^c?fn=\(/ {
            line = $0; sub(/^c?fn=\(/, "", line)
            id = line; sub(/\).*/, "", id)
            rest = line; sub(/^[0-9]+\) ?/, "", rest)
            if (rest != "") name[id] = rest
            if ($0 ~ /^cfn=/) callee = id
        }
        /^calls=/ { n = $0; sub(/^calls=/, "", n); sub(/ .*/, "", n); if (name[callee] ~ /^CHAN_ReadInput/) reads += n }
        /^totals:/ { total = $2 }
        END { cycles = reads / 20; printf "%-10s %d cycles, %.0f instructions per cycle\n", model, cycles, total / cycles }
    ' "$out/$model"
done
