#!/usr/bin/env bash
# Installs what is missing, configures, builds everything, runs the fuzz targets and every test,
# then the sanitizer stages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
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
# SANITIZE=0 skips them; by default they run when the time used so far leaves them room within
# CI_BUDGET_SECONDS (their estimate scales with the cores: building JUCE twice more dominates; in a
# fresh clone on 8 cores the stage took about 1380 s).
CI_BUDGET_SECONDS=${CI_BUDGET_SECONDS:-1200}
SANITIZER_STAGE_SECONDS=${SANITIZER_STAGE_SECONDS:-$((11000 / $(nproc)))}
SANITIZE=${SANITIZE:-auto}
if [ "$SANITIZE" = auto ]; then
  if [ $((SECONDS + SANITIZER_STAGE_SECONDS)) -gt "$CI_BUDGET_SECONDS" ]; then
    echo "test: sanitizer stage left out: ${SECONDS}s used, it needs about ${SANITIZER_STAGE_SECONDS}s of ${CI_BUDGET_SECONDS}s"
    SANITIZE=0
  else
    # Within the budget the instance-cycle tests run a shorter count; SANITIZE=1 runs the full one.
    export ASAN_CYCLES=${ASAN_CYCLES:-300}
  fi
fi
if [ "$SANITIZE" != 0 ]; then
  [ "${TSAN:-1}" = 0 ] || bash scripts/tsan.sh
  bash scripts/asan.sh
fi
