#!/usr/bin/env bash
# `make run`'s launcher: the shipped data folder is copied on first use, a user's files survive
# later runs, missing files come back, and the emulator starts inside the working folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Stands in for the emulator: notes where it was started.
cat > "$work/fake-emulator" <<'SCRIPT'
#!/bin/sh
pwd > started-in
SCRIPT
chmod +x "$work/fake-emulator"
home="$work/with space/home"
shipped_sums() { (cd "$root/filesystem" && find . -type f -exec md5sum {} + | sort); }
before=$(shipped_sums)
data="$home/filesystem/qaro10"

"$root/tools/run-emulator.sh" "$work/fake-emulator" "$home" > /dev/null
[ "$(cat "$home/started-in")" = "$home" ] || fail "not started in the working folder"
diff -r "$root/filesystem/qaro10" "$data" > /dev/null || fail "first run did not copy the shipped folder"

echo "mode=1" > "$data/tx.ini"
echo "edited" > "$data/hardware.ini"
first=$(cd "$data" && find . -type f ! -name hardware.ini ! -name tx.ini | sort | head -1)
rm "$data/$first"
"$root/tools/run-emulator.sh" "$work/fake-emulator" "$home" > /dev/null
[ "$(cat "$data/tx.ini")" = "mode=1" ] || fail "the user's tx.ini changed"
[ "$(cat "$data/hardware.ini")" = "edited" ] || fail "an edited file was overwritten"
cmp -s "$root/filesystem/qaro10/$first" "$data/$first" || fail "a missing file was not restored"
[ "$(shipped_sums)" = "$before" ] || fail "the shipped folder changed"
echo "1 passed, 0 failed"
