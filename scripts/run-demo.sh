#!/usr/bin/env bash
# The main job: installs what is missing, builds the project, then renders the demo MIDI file
# through the product's engine (without a plug-in host) into out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"
echo "run-demo: build complete in $BUILD_DIR"

mkdir -p out
"$BUILD_DIR/hosts/render/brisquel-render" product/resources/demo.mid out/demo.wav --rate 48000 --block 512
echo "run-demo: the demo is rendered to $(pwd)/out/demo.wav"
