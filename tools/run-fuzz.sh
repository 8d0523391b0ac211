#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build for a few seconds on its corpus.
set -euo pipefail
build=$1 seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
for bin in "$build"/*_fuzz; do
    name=$(basename "$bin" _fuzz)
    corpus="$root/tests/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "== $name ($seconds s)"
    (cd "$root" && "$bin" -max_total_time="$seconds" -max_len=4096 "$corpus")
done
