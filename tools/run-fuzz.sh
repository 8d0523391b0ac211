#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build for a few seconds, starting from its seed corpus.
# New inputs and crash files go to the build folder; the seeds in the repository stay as they are
# (copy an interesting input into tests/fuzz/corpus/<name>/ to keep it).
set -euo pipefail
build=$(realpath "$1") seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
for bin in "$build"/*_fuzz; do
    name=$(basename "$bin" _fuzz)
    work="$build/fuzz/$name"
    mkdir -p "$work/corpus"
    echo "== $name ($seconds s)"
    (cd "$root" && "$bin" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$work/" \
        "$work/corpus" "$root/tests/fuzz/corpus/$name")
done
