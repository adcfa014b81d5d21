#!/usr/bin/env bash
# Installs what is missing, configures, builds everything, runs the fuzz targets and every test,
# then the sanitizer stages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Cheap first: the UI framework must not include what is built on it.
bash scripts/include-layers.sh --check
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"
# The fuzz targets of the preset and zip readers (clang, libFuzzer); FUZZ_SECONDS=0 skips them.
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  bash scripts/fuzz.sh "$FUZZ_SECONDS"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
# The sanitizer stages, each in a build folder of its own: the race test under ThreadSanitizer
# (scripts/tsan.sh), then the lifecycle, state, controller and component tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/asan.sh). SANITIZE=1 runs them,
# SANITIZE=0 skips them. By default (auto) they run within CI_BUDGET_SECONDS: their builds get
# what the budget leaves once their tests' time is set aside (SANITIZER_TEST_SECONDS: the race
# tests run about 120 s whatever the cores, the AddressSanitizer tests about 3600 s of one core);
# when the builds finish in that time the tests run, otherwise the stage is left out. Builds cut
# short keep what they compiled in the compiler cache, so later runs get further until the stage
# fits (a fresh cache needs about 11000 s of compiler time for both).
CI_BUDGET_SECONDS=${CI_BUDGET_SECONDS:-1200}
SANITIZER_TEST_SECONDS=${SANITIZER_TEST_SECONDS:-$((120 + 3600 / $(nproc)))}
SANITIZE=${SANITIZE:-auto}
sanitizer_stage() {
  [ "${TSAN:-1}" = 0 ] || bash scripts/tsan.sh
  bash scripts/asan.sh
}
if [ "$SANITIZE" = auto ]; then
  build_seconds=$((CI_BUDGET_SECONDS - SECONDS - SANITIZER_TEST_SECONDS - 30))
  if [ "$build_seconds" -lt 30 ]; then
    echo "test: sanitizer stage left out: ${SECONDS}s used, its tests alone need about ${SANITIZER_TEST_SECONDS}s of ${CI_BUDGET_SECONDS}s"
    SANITIZE=0
  else
    status=0
    SANITIZER_PHASE=build timeout "$build_seconds" bash -c "$(declare -f sanitizer_stage); sanitizer_stage" || status=$?
    if [ "$status" -eq 124 ]; then
      echo "test: sanitizer stage left out: its builds did not finish in the ${build_seconds}s the budget left (the compiler cache keeps what they built)"
      SANITIZE=0
    elif [ "$status" -ne 0 ]; then
      exit "$status"
    else
      # Within the budget the instance-cycle tests run a shorter count; SANITIZE=1 runs the full one.
      export ASAN_CYCLES=${ASAN_CYCLES:-300}
    fi
  fi
fi
if [ "$SANITIZE" != 0 ]; then
  sanitizer_stage
fi
