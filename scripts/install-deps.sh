#!/usr/bin/env bash
# Installs the Debian packages (bookworm, as root or with sudo) that the plug-ins' build needs;
# with --tests also those of the test command: GoogleTest and Google Benchmark, clang-14 with its
# sanitizer runtimes (fuzz targets), valgrind, xvfb for the tests that open windows, fontTools for
# scripts/check_lcd_font.py, and lilv-utils with calf-plugins, the peer of scripts/bench.sh.
#
#   scripts/install-deps.sh           what scripts/install.sh needs
#   scripts/install-deps.sh --tests   what scripts/test.sh needs (the above included)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
    build-essential cmake ninja-build pkg-config git python3
    juce-modules-source fst-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    fonts-roboto-unhinted fonts-dseg)

case "${1:-}" in
    "") ;;
    --tests)
        packages+=(
            libgtest-dev libbenchmark-dev
            clang-14 libclang-rt-14-dev
            xvfb xauth valgrind
            python3-fonttools
            lilv-utils calf-plugins) ;;
    *)
        echo "usage: $0 [--tests]" >&2
        exit 2 ;;
esac

$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
