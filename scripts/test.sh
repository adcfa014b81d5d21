#!/usr/bin/env bash
# Installs what is missing, configures, builds everything, runs the fuzz targets and every test,
# then the sanitizer stages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"
# The fuzz targets of the preset and zip readers (clang, libFuzzer); FUZZ_SECONDS=0 skips them.
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  bash scripts/fuzz.sh "$FUZZ_SECONDS"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
# The sanitizer stages, each in a build folder of its own (about 10 minutes on two cores from a
# cold cache); SANITIZE=0 skips them.
if [ "${SANITIZE:-1}" != 0 ]; then
  bash scripts/asan.sh
fi
