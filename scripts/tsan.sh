#!/usr/bin/env bash
# Builds the libraries and the race tests (wrapperlib_race_tests: a host thread and an audio thread
# on one plug-in instance; jucenorvanelib_race_tests: threads that log while the log view comes
# and goes) with ThreadSanitizer in a build folder of its own, runs the tests and fails on any
# report. Only the targets the test needs are built. The test runs under Xvfb when
# Xvfb is there, so that its editor scenario embeds the editor in a host window (without GLX:
# the software renderer, since Mesa's threads are not instrumented).
#   scripts/tsan.sh
# TSAN_BUILD_DIR chooses the build folder (default build-tsan); SANITIZER_PHASE=build only builds; TSAN_RACE_SECONDS how long each
# scenario of the test runs (default 5, two scenarios); TSAN_JOBS the build's parallel jobs (default:
# Ninja's); TSAN_SUITES the GoogleTest filter of the library suites that run threads behind the editor
# (the sound design jobs closed mid-run, the tutorials' delayed steps), run from jucenorvanelib_thread_tests
# under Xvfb; "-" leaves them out. The log is <build folder>/race.log.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
RACE_SECONDS=${TSAN_RACE_SECONDS:-5}

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
flags="-fsanitize=thread -fno-omit-frame-pointer"
start=$(date +%s)
mkdir -p "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread > "$BUILD_DIR/configure.log" 2>&1 \
  || { cat "$BUILD_DIR/configure.log"; exit 1; }
SUITES=${TSAN_SUITES:-'SoundDesignJobs*.*:SoundDesignRace.*:Tutorial*.*'}
targets=(wrapperlib_race_tests jucenorvanelib_race_tests)
[ "$SUITES" = - ] || targets+=(jucenorvanelib_thread_tests)
cmake --build "$BUILD_DIR" ${TSAN_JOBS:+-j"$TSAN_JOBS"} --target "${targets[@]}"
# SANITIZER_PHASE=build stops here (scripts/test.sh builds the stage first, within its budget).
[ "${SANITIZER_PHASE:-all}" != build ] || exit 0
built=$(date +%s)
echo "tsan: build took $((built - start)) s"

log="$BUILD_DIR/race.log"
status=0
display=()
if command -v Xvfb > /dev/null; then
  display=(scripts/xvfb-run.sh -a -s "-screen 0 1280x1024x24 -extension GLX -noreset")
fi
TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
  BRISQUEL_RACE_SECONDS="$RACE_SECONDS" \
  "${display[@]}" "$BUILD_DIR/wrapperlib/wrapperlib_race_tests" > "$log" 2>&1 || status=$?
TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
  timeout 900 "${display[@]}" "$BUILD_DIR/jucenorvanelib/jucenorvanelib_race_tests" >> "$log" 2>&1 || status=$?
if [ "$SUITES" != - ]; then
  home="$(cd "$BUILD_DIR" && pwd)/home"
  rm -rf "$home" && mkdir -p "$home"
  TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
    HOME="$home" NORVANE_PROGRAM_DATA="$home/pd" NORVANE_WEB_VIEW=0 \
    timeout 900 "${display[@]}" "$BUILD_DIR/jucenorvanelib/jucenorvanelib_thread_tests" --gtest_filter="$SUITES" >> "$log" 2>&1 \
    || status=$?
fi
echo "tsan: race test ran $(( $(date +%s) - built )) s"
reports=$(grep -c "^WARNING: ThreadSanitizer" "$log" || true)
grep -E "^\[  (PASSED|FAILED) |^\[       OK|^\[  FAILED" "$log" || true
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
  echo "tsan: FAILED (exit $status, $reports reports), see $log"
  grep -A 30 "^WARNING: ThreadSanitizer" "$log" | head -n 200 || tail -n 60 "$log"
  exit 1
fi
echo "tsan: race test clean"
