#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs them.
#   scripts/fuzz.sh                 every target, 60 seconds each
#   scripts/fuzz.sh TARGET [SECS]   one target ("all" for every one)
# New inputs go to $build/fuzz-corpus/TARGET, findings (crash-*, leak-*,
# timeout-*, oom-*) to $build/fuzz-artifacts/TARGET, logs to
# $build/fuzz-logs/TARGET.log. A finding belongs in fuzz/corpus/TARGET once
# its fault is fixed. Environment: SORVANE_FUZZ_BUILD_DIR (build-fuzz),
# SORVANE_FUZZ_JOBS (compile jobs, 4).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
build=${SORVANE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${SORVANE_FUZZ_JOBS:-4}

# Fuzz-only needs beyond scripts/install-deps.sh: clang and its libFuzzer runtime.
bash scripts/install-deps.sh
fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$target" = all ]; then
  targets=()
  for f in fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name#fuzz_}")
  done
else
  if [ ! -f "fuzz/fuzz_$target.cpp" ]; then
    echo "no fuzz target fuzz/fuzz_$target.cpp" >&2
    exit 2
  fi
  targets=("$target")
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Configured once; later builds re-run CMake themselves when a CMakeLists.txt
# changes, so two runs of this script can share the folder once it exists.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DSORVANE_FUZZ=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
cmake --build "$build" -j "$jobs" "${build_targets[@]}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [ -f "fuzz/$t.dict" ]; then options+=(-dict="fuzz/$t.dict"); fi
  echo "== $t: $seconds s (log $log)"
  status=0
  "$build/fuzz/fuzz_$t" "${options[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$t: clean, ${runs:-?} executions, ${rate:-?} per second"
  else
    failed=1
    echo "$t: FINDING (exit $status), see $log and $artifacts"
    grep -m 5 -E '^==[0-9]+==ERROR|runtime error|FUZZ_CHECK|^fatal:' "$log" || true
  fi
done
exit $failed
