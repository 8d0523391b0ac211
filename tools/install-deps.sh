#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need; only missing ones are
# fetched, with sudo when we are not root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev            # libFuzzer targets
    clang-format git                 # the format check
    libfltk1.3-dev portaudio19-dev   # desktop window and sound output
    fluid libgl-dev                  # named by the FLTK CMake files that find_package(FLTK) reads
    xvfb xdotool x11-apps            # end-to-end tests of the real window
    libx11-dev fonts-dejavu-core     # their screenshots, and a font for the read-outs
    valgrind                         # instruction counts in benchmarks
    xfonts-base pcf2bdf              # sources of the shipped fonts (tools/make-fonts.sh)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
