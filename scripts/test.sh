#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything (plug-ins, tests, benchmarks,
# sanitizer and fuzz builds; a compiler warning in our own code fails it) and runs the whole
# test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_SANITIZER_TESTS=ON -DQEL_BUILD_FUZZERS=ON \
    -DQEL_WARNINGS_AS_ERRORS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
# One X server for every test; -noreset keeps it from starting afresh (and refusing connections
# meanwhile) whenever the last test with a window lets go of it while others are about to connect.
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" --timeout 900
