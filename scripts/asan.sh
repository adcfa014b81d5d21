#!/usr/bin/env bash
# The sanitizer stage: an AddressSanitizer + UndefinedBehaviorSanitizer build (JUCE, the VST3 SDK
# subset, the libraries, the product's bundle and its engine included) in a folder of its own, and
# the lifecycle, state, controller and component tests, the widgets' parameter-role binding and the
# browser's filter grids (a factory bank's right click included), its panel, combo boxes and preset
# loader and the keyboard's zone selector run in it, with the instance-cycle
# tests at their full count. Any sanitizer report fails the test that caused it.
#   scripts/asan.sh
# ASAN_BUILD_DIR chooses the build folder (default build-asan); SANITIZER_PHASE=build only builds;
# ASAN_CYCLES the create/destroy cycles of each instance-cycle test (default 900); ASAN_EDITOR_CYCLES those of each editor-cycle
# test, which also opens and closes the editor (default 30); ASAN_TESTS the CTest name pattern; ASAN_JOBS the
# build's parallel jobs (default: Ninja's). The editor cycles run in the three loop modes on an X
# server without GLX (the editor's software path) and on one with GLX (OpenGL through Mesa).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
CYCLES=${ASAN_CYCLES:-900}
EDITOR_CYCLES=${ASAN_EDITOR_CYCLES:-30}
TESTS=${ASAN_TESTS:-'^(testhost_instance_cycles_|testhost_editor_cycles_|EditorViewStall\.|Cases/MessageThreadCall\.|MessageThreadCallEdges\.|ModuleMessageThread\.|CallGate\.|MessageThreadTimerTest\.|XmlFile\.|PreferencesTest\.|Controller[A-Za-z]*\.|BaseProcessor[A-Za-z]*\.|Component[A-Za-z]*\.|Product[A-Za-z]*\.|TestHost[A-Za-z]*\.|Vst2[A-Za-z]*\.|PluginFactoryEntry\.|NKSHostNotifier\.|JuceGuiUsers\.|LoggerOutputViewRace\.|ParamRoles\.|SampleWaveformViewer\.|FilterGrid[A-Za-z]*\.|EditableButtonBox\.|QuickSearch\.|ResultList[A-Za-z]*\.|BrowserPanel[A-Za-z]*\.|CurveSmallView\.|CurveEditor\.|OscilloscopeTest\.|OscilloscopeRace\.|EightPositionsTest\.|PianoRollTest\.|PlaylistTree\.|PlaylistLiveRename\.|PlaylistDetailRows\.|SliderCreation\.|SignalDispatcher\.|ModulationManager[A-Za-z]*\.|ADSREnvelope\.|CablePanelTest\.|StackableCableJacks\.|TextSlider[A-Za-z]*\.|jucenorvanelib_textslider_under_xvfb|Tutorial[A-Za-z]*\.|DynaList\.|KnobMover\.|ComponentMover\.|FunctionGenerator\.|jucenorvanelib_tutorials_under_xvfb|TabbedGroup[A-Za-z]*\.|Layout\.|AnimatedLayout\.|ComponentAnimator\.|Animator[A-Za-z]*\.|SliderMagnetism\.|SliderModulation\.|SliderFeedback\.|SliderFader\.|SliderGhost\.|SliderSecondary\.|SliderGestures\.|MsegEditor\.|LoopableMseg\.|MsegShapeDrawer\.|MsegShapeTool\.|MsegPresetBrowser\.|NoteCurveEditor\.|TimeRuler\.|SyncedTimeRuler\.|MsegPage\.|ParamEQ[A-Za-z]*\.|MultiBandEQTest\.|Log10MappingTest\.|JoystickTest\.|HistogramTest\.|PadTest\.|Equalizer\.|SoundDesign[A-Za-z]*\.|Concert[A-Za-z]*\.|SliderDiscretization\.|SliderSensitivity\.|SliderVaryingColor\.|SliderHideOnDefault\.|SliderConstrainer\.|SliderCustomReset\.|DeprecatedParamEQ\.|DeprecatedCurve\.|BrowsableVelocity\.|VelocityProfiles\.|SliderSwitch\.|SliderHighlightedRegion\.|SliderMouseUpNotifier\.|SliderGestureBalance\.|Highlight(Container|Overlay|Menu)\.|LocalPreset[A-Za-z]*\.|ABComparison\.|ClickAndDrag[A-Za-z]*\.|jucenorvanelib_click_and_drag_under_xvfb|UnisonPoly[A-Za-z]*\.|EnvelopePanel[A-Za-z]*\.|WiringCallbacks[A-Za-z]*\.|ParamBlock[A-Za-z]*\.|MixerChannel\.|ModMatrixManager\.|MouseBoundsScroll\.|MultiEnvAutoZoom\.|CopySelector\.|GroupDispatcher\.|ContentLoaderTest\.|BrowserCombobox\.|PresetLoaderComponent\.|KeyboardSelectorTest\.|PresetDatabase[A-Za-z]*\.|PresetMoveCrash\.)'}
# Only what the tests below need: no benchmarks, no JUCE host, no fuzz targets.
# ASAN_TARGETS (space-separated) narrows the build to some test binaries, with ASAN_TESTS to match.
read -r -a TARGETS <<< "${ASAN_TARGETS:-platform_tests basictools_tests wrapperlib_tests jucenorvanelib_tests testhost_tests testhost-instance-cycles brisquel_vst2host_tests jucenorvanelib_race_tests}"

# Mesa's software driver (llvmpipe), which gives the editor's OpenGL under Xvfb.
MESA_DRIVER=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)

FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# -O1 with line tables: quicker to build than the main configuration, readable stacks.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$FLAGS" \
  -DBRISQUEL_BUILD_BENCH=OFF -DBRISQUEL_INSTANCE_CYCLES="$CYCLES" \
  -DBRISQUEL_EDITOR_CYCLES="$EDITOR_CYCLES" -DBRISQUEL_EDITOR_CYCLES_GLX=ON
cmake --build "$BUILD_DIR" ${ASAN_JOBS:+-j"$ASAN_JOBS"} --target "${TARGETS[@]}"
# SANITIZER_PHASE=build stops here (scripts/test.sh builds the stage first, within its budget).
[ "${SANITIZER_PHASE:-all}" != build ] || exit 0

# libasound stays loaded for the whole process: it keeps a process-wide configuration cache that the
# leak suppression names, which a module unloaded with its libasound would leave unnamed. Mesa's
# software driver stays loaded too, so that a leak reported from its frames names them.
export LD_PRELOAD="libasound.so.2${MESA_DRIVER:+ $MESA_DRIVER}"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:strict_init_order=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" -R "$TESTS"
