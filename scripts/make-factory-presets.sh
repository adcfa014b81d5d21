#!/usr/bin/env bash
# Writes the factory presets and the featured-preset list again under product/resources/presets,
# with the product's own preset writer (the build ships them in the plug-in's bundle).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" --target make-factory-presets
"$BUILD_DIR/product/make-factory-presets" "product/resources/Brisquel 2.xml" product/resources/presets
