#!/usr/bin/env bash
# Starts the emulator in a working folder outside the source tree. The shipped data folder is
# copied there on first use; later runs only add files that are missing, so the user's models
# and settings are never overwritten.
set -euo pipefail
bin=$(realpath "$1") home=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$home/filesystem/qaro10"
cp -rn "$root/filesystem/qaro10/." "$home/filesystem/qaro10/"
echo "Data folder: $home/filesystem/qaro10"
cd "$home"
exec "$bin"
