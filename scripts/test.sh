#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# SORVANE_JOBS: parallel build and test jobs (all cores unless set).
jobs=${SORVANE_JOBS:-$(nproc)}
build=${SORVANE_BUILD_DIR:-build}
# The test programs link without debug information: each links the layers
# statically, and with it some 240 of them fill over 10 GB, more than a CI
# disk may have free. The objects keep theirs for a debugger.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-debug ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
