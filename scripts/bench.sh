#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Processor or --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."
# A build folder of its own by default, so a Debug build folder is never switched to Release.
build_dir="${QEL_BENCH_BUILD_DIR:-build-bench}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j"$(nproc)" --target qel_benchmarks
"$build_dir/qel_benchmarks" --benchmark_counters_tabular=true "$@"
