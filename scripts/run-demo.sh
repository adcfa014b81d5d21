#!/usr/bin/env bash
# The main job: installs what is missing, builds the project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"
echo "run-demo: build complete in $BUILD_DIR"
