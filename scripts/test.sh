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
# What GCC accepts must compile with clang too (the sanitizer build and the
# fuzz targets use it): a syntax-only pass of clang over the compile database
# of this build (cmake/clangcheck.py). A clang build has checked itself. Its
# failure fails the run, after the tests.
clang_status=0
python3 cmake/clangcheck.py "$build" --jobs "$jobs" || clang_status=1
export QT_QPA_PLATFORM=offscreen
# Every test runs in a home of its own (cmake/testhome.sh); the suite runs
# in an empty home as well and must leave it empty, so that it never writes
# into the home of whoever runs it.
suite_home=$(mktemp -d)
status=0
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$suite_home" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=$?
left=$(cd "$suite_home" && find . -mindepth 1 | head -n 20)
rm -rf "$suite_home"
if [ -n "$left" ]; then
  echo "The tests wrote into the home folder they were run with:" >&2
  echo "$left" >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ "$clang_status" -ne 0 ]; then
  echo "Sources that do not compile with clang: see the clang check above." >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
