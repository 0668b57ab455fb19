#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# SORVANE_JOBS: parallel build and test jobs (all cores unless set).
jobs=${SORVANE_JOBS:-$(nproc)}
build=${SORVANE_BUILD_DIR:-build}
# A new build folder gets Ninja, which starts far fewer processes per target
# than make; a folder made before keeps the generator it has.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF \
    ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
