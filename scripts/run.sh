#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to
# the program (for example: bash scripts/run.sh --log console). Without a
# display the program runs offscreen in screenshot mode instead: it switches
# the demo devices on, renders its windows to PNG files in the build folder
# and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${SORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF ${SORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target sorvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case "$build" in /*) shots="$build" ;; *) shots="$(pwd)/$build" ;; esac
  shots="$shots/screenshots/sorvane-run"
  echo "This machine has no display to show Sorvane's window (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Rendering the manager window with its demo device, the about box, the mock device manager and the demo device editor to $shots instead." >&2
  mkdir -p "$shots"
  QT_QPA_PLATFORM=offscreen SORVANE_SCREENSHOT_DIR="$shots" "$build/app/sorvane" "$@"
  echo "Done: $(cd "$shots" && ls *.png | tr '\n' ' ')(device table as text: device-table.txt)" >&2
  exit 0
fi
exec "$build/app/sorvane" "$@"
