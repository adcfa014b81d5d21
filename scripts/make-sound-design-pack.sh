#!/usr/bin/env bash
# Writes the sound design tool's test pack "Demo Checks" again under jucenorvanelib/tests/data/
# sound-design-pack, with the product's own preset writer: presets with deliberate findings.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" --target make-sound-design-pack
out=jucenorvanelib/tests/data/sound-design-pack
rm -rf "$out"
"$BUILD_DIR/product/make-sound-design-pack" "$out"
