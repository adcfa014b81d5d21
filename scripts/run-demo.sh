#!/usr/bin/env bash
# The main job: installs what is missing, builds what the demo needs, then loads the plug-in bundle
# "Brisquel 2.vst3" in brisquel-host (JUCE's VST3 hosting, as a DAW loads it), counts its
# parameters, opens its editor on a virtual display (Xvfb) and writes its picture to out/editor.png,
# then plays the demo MIDI file through it into out/demo.wav. No display of the machine is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
# Only what the demo runs: the plug-in bundle (its module, resources and engine) and brisquel-host,
# with what they depend on; the tests and benchmarks are built by scripts/test.sh.
cmake --build "$BUILD_DIR" --target brisquel2_vst3 BrisquelDemoEngine brisquel-host
echo "run-demo: the bundle and brisquel-host are built in $BUILD_DIR"

mkdir -p out
# The editor is drawn on a screen of Xvfb's own, whatever display this machine has.
scripts/xvfb-run.sh -a -s "-screen 0 1600x1200x24 -noreset" \
  "$BUILD_DIR/hosts/jucehost/brisquel-host" "$BUILD_DIR/vst3/Brisquel 2.vst3" product/resources/demo.mid out/demo.wav \
  --editor-screenshot out/editor.png
echo "run-demo: the editor's picture is $(pwd)/out/editor.png"
echo "run-demo: the demo is played to $(pwd)/out/demo.wav"
