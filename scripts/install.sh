#!/usr/bin/env bash
# Installs the Debian packages the build needs, builds the three plug-ins in Release and installs
# them into ~/.vst3, ~/.vst and ~/.clap.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_COPY_PLUGINS=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=OFF
cmake --build build -j"$(nproc)"
echo "Installed:"
ls -d "$HOME/.vst3/QEL-Vesk-X.vst3" "$HOME/.vst/libQEL-Vesk-X.so" "$HOME/.clap/QEL-Vesk-X.clap" 2>/dev/null || true
