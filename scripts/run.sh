#!/usr/bin/env bash
# Builds the program when needed and starts it. Arguments go to the program
# (for example: bash scripts/run.sh --log console). Without a display the
# program runs offscreen in screenshot mode instead: it switches the demo
# devices on, renders its windows to PNG files in the build folder and ends;
# the script fails, with the program's message, when the program fails or
# writes no picture (another Sorvane running for this user, for one).
set -euo pipefail
cd "$(dirname "$0")/.."
# SORVANE_JOBS: parallel build jobs (all cores unless set).
jobs=${SORVANE_JOBS:-$(nproc)}
build=${SORVANE_BUILD_DIR:-build}
program="$build/app/sorvane"
# Only a first run (or one with new CMake arguments) installs what is missing
# and configures; an existing build re-runs CMake by itself when a
# CMakeLists.txt changed.
if [ ! -f "$build/CMakeCache.txt" ] || [ -n "${SORVANE_CMAKE_ARGS:-}" ]; then
  bash scripts/install-deps.sh
  # As in scripts/test.sh: Ninja for a new build folder.
  generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_BENCH=OFF \
      ${SORVANE_CMAKE_ARGS:-}
fi
# Asking the build tool whether anything is out of date takes it through
# every library; a source file newer than the program is the quicker answer.
newer_source() {
  find . \( -name .git -o -name 'build*' -o -path "./$build" \) -prune -o -type f -newer "$program" -print -quit
}
if [ ! -x "$program" ] || [ -n "$(newer_source)" ]; then
  cmake --build "$build" -j "$jobs" --target sorvane
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case "$build" in /*) shots="$build" ;; *) shots="$(pwd)/$build" ;; esac
  shots="$shots/screenshots/sorvane-run"
  echo "This machine has no display to show Sorvane's window (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Rendering the manager window with its demo device, the about box, the mock device manager and the demo device editor to $shots instead." >&2
  mkdir -p "$shots"
  # Pictures of an earlier run must not pass for this run's.
  find "$shots" -maxdepth 1 -type f \( -name '*.png' -o -name '*.txt' \) -delete
  status=0
  QT_QPA_PLATFORM=offscreen SORVANE_SCREENSHOT_DIR="$shots" "$program" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "Sorvane ended with exit code $status; the pictures in $shots are not complete. Its reason is above, or else in its log (~/.local/share/TELV/Sorvane/logs)." >&2
    exit "$status"
  fi
  pictures=$(find "$shots" -maxdepth 1 -type f -name '*.png' -printf '%f\n' | sort | tr '\n' ' ')
  if [ -z "$pictures" ]; then
    echo "Sorvane ended without writing a picture to $shots." >&2
    exit 1
  fi
  echo "Done: ${pictures}(device table as text: device-table.txt)" >&2
  exit 0
fi
exec "$program" "$@"
