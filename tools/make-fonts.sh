#!/usr/bin/env bash
# Rebuilds the fonts of the data folder (filesystem/qaro10/media/*.fon) from the public-domain
# X11 "misc-fixed" bitmap fonts of Debian's xfonts-base package; see media/FONTS.txt.
# usage: tools/make-fonts.sh BUILD_DIR   (a build folder in which bdf2fon has been built)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/bdf2fon"
misc=/usr/share/fonts/X11/misc
media="$root/filesystem/qaro10/media"
[ -x "$tool" ] || { echo "build bdf2fon first: cmake --build $build --target bdf2fon" >&2; exit 1; }
command -v pcf2bdf >/dev/null || { echo "pcf2bdf is missing (tools/install-deps.sh)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$media"

# Printable ASCII, Latin-1, the euro sign and the ellipsis.
ranges=32-126,160-255,8364,8230

# name    source  options
fonts=(
    "normal  6x9    --proportional"
    "bold    6x9    --proportional --bold"
    "big     7x13B  --proportional --tabular"
    "small   5x8    --proportional --tabular"
    "tiny    5x7    --proportional"
    "narrow  5x8"
    "micro   4x6"
)
for row in "${fonts[@]}"; do
    read -r name source options <<<"$row"
    pcf2bdf -o "$tmp/$source.bdf" "$misc/$source.pcf.gz"
    # shellcheck disable=SC2086
    "$tool" --ranges "$ranges" $options "$tmp/$source.bdf" "$media/$name.fon"
    echo "media/$name.fon from $source $options"
done
