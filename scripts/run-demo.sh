#!/usr/bin/env bash
# The main job: installs what is missing, builds the project, then loads the plug-in bundle
# "Brisquel 2.vst3" in brisquel-host (JUCE's VST3 hosting, as a DAW loads it), counts its
# parameters and plays the demo MIDI file through it into out/demo.wav. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR"
echo "run-demo: build complete in $BUILD_DIR"

mkdir -p out
"$BUILD_DIR/hosts/jucehost/brisquel-host" "$BUILD_DIR/vst3/Brisquel 2.vst3" product/resources/demo.mid out/demo.wav
echo "run-demo: the demo is played to $(pwd)/out/demo.wav"
