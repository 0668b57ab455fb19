#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# SORVANE_JOBS: parallel build and test jobs (all cores unless set).
jobs=${SORVANE_JOBS:-$(nproc)}
build=${SORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
