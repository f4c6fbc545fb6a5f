#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Processor or --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCHMARKS=ON -DQEL_BUILD_TESTS=OFF
cmake --build build-bench -j"$(nproc)" --target qel_benchmarks
./build-bench/qel_benchmarks --benchmark_counters_tabular=true "$@"
