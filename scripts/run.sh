#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to
# the program (for example: bash scripts/run.sh --log console).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${SORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target sorvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Sorvane is built as $build/app/sorvane, but this machine has no display to show its window (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  exit 1
fi
exec "$build/app/sorvane" "$@"
