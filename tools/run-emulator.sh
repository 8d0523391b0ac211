#!/usr/bin/env bash
# Starts the emulator in a working folder outside the source tree. The shipped data folder is
# copied there on first use; later runs only add files that are missing, so the user's models
# and settings are never overwritten.
set -euo pipefail
bin=$(realpath "$1") home=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shipped="$root/filesystem/qaro10" data="$home/filesystem/qaro10"
mkdir -p "$data"
(cd "$shipped" && find . -type f -print0) | while IFS= read -r -d '' file; do
    [ -e "$data/$file" ] || install -D -m 644 "$shipped/$file" "$data/$file"
done
echo "Data folder: $data"
cd "$home"
exec "$bin"
