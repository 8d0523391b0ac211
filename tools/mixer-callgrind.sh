#!/usr/bin/env bash
# Instructions per mixer cycle under callgrind, for machines whose kernel does not let the
# benchmark count them itself. Usage: tools/mixer-callgrind.sh [build-bench]
set -euo pipefail
# shellcheck source=tools/callgrind-lib.sh
source "$(dirname "$0")/callgrind-lib.sh"
for model in Typical WorstCase; do
    # Every cycle reads the 20 inputs once: their call count gives the number of cycles.
    callgrind_per_call mixer_bench "BM_MixerCycle$model" 'MIXER_CalcChannels()' 0.01 \
        -v pattern='^CHAN_ReadInput' -v per=20
done
