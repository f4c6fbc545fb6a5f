#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need (Debian bookworm,
# as root; lilv-utils and calf-plugins are the peer of scripts/bench.sh).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git python3 \
    juce-modules-source fst-dev \
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev \
    libxcursor-dev libxcomposite-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev \
    fonts-roboto-unhinted fonts-dseg python3-fonttools \
    libgtest-dev libbenchmark-dev \
    lilv-utils calf-plugins \
    clang-14 libclang-rt-14-dev \
    xvfb xauth valgrind
