#!/usr/bin/env bash
# Builds the benchmarks in their own build folder (Release, without the
# tests) and runs them.
#   scripts/bench.sh               the smoke run: every benchmark once, briefly;
#                                  fails when a program ends with another exit
#                                  code than 0
#   scripts/bench.sh NAME [ARGS]   bench_NAME in full, with Google Benchmark's
#                                  ARGS (--benchmark_filter=..., ...)
# Environment: SORVANE_BENCH_BUILD_DIR (build-release), SORVANE_JOBS (all
# cores), SORVANE_CMAKE_ARGS (more CMake arguments).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${SORVANE_JOBS:-$(nproc)}
build=${SORVANE_BENCH_BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF \
    -DSORVANE_BUILD_BENCH=ON ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
if [ $# -eq 0 ]; then
  ctest --test-dir "$build" -L bench --output-on-failure -j "$jobs"
else
  name=$1
  shift
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_$name" "$@"
fi
