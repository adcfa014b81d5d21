#!/usr/bin/env bash
# Installs what is missing, configures, builds everything, runs the fuzz targets and every test,
# then the sanitizer stages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Cheap first: no floor of the libraries includes a floor above it (docs/ARCHITECTURE.md).
bash scripts/include-layers.sh --check
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
CORES=$(nproc)

# The sanitizer stages, each in a build folder of its own: the race tests under ThreadSanitizer
# (scripts/tsan.sh), then the lifecycle, state, controller and component tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/asan.sh). By default (SANITIZE=auto)
# they run on machines of SANITIZER_MIN_CORES (8) cores or more; SANITIZE=1 always runs them,
# SANITIZE=0 leaves them out. Their builds (about 11000 s of compiler time with a cold compiler cache) start with the
# main build and run beside it, the fuzz targets and the main tests at the lowest priority, so that
# they take only the cores those leave idle (SANITIZER_BUILD_JOBS jobs, default half the cores, so
# that the two builds together stay within memory; a sanitizer build that starts once the main
# build is done is the only build left and takes every core by default); their tests
# run after the main tests, with every core. Any failure of the stage, its builds included, fails the
# run. CI_BUDGET_SECONDS (default 4800, within CI's 90 minutes) bounds the wait for the builds: a
# stage whose builds are not done by then fails the run.
SANITIZE=${SANITIZE:-auto}
[ "$SANITIZE" != 0 ] || echo "test: sanitizer stage left out (SANITIZE=0)"
SANITIZER_MIN_CORES=${SANITIZER_MIN_CORES:-8}
CI_BUDGET_SECONDS=${CI_BUDGET_SECONDS:-4800}
if [ "$SANITIZE" = auto ]; then
  if [ "$CORES" -ge "$SANITIZER_MIN_CORES" ]; then
    SANITIZE=1
  else
    echo "test: sanitizer stage left out: $CORES cores, it runs on $SANITIZER_MIN_CORES or more (SANITIZE=1 runs it)"
    SANITIZE=0
  fi
fi
[ "$SANITIZE" = 0 ] || export ASAN_CYCLES=${ASAN_CYCLES:-300}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

sanitizer_builds=
if [ "$SANITIZE" != 0 ]; then
  jobs=${SANITIZER_BUILD_JOBS:-$((CORES / 2))}
  alone_jobs=${SANITIZER_BUILD_JOBS:-$CORES}
  mkdir -p "$BUILD_DIR"
  main_built="$PWD/$BUILD_DIR/main-build.done"
  rm -f "$main_built"
  build_log="$PWD/$BUILD_DIR/sanitizer-builds.log"
  echo "test: sanitizer builds started beside the main build and tests ($jobs jobs at the lowest priority), log in $build_log"
  # A process group of its own, so that it can be stopped with everything it started.
  SANITIZER_JOBS=$jobs SANITIZER_ALONE_JOBS=$alone_jobs MAIN_BUILT=$main_built setsid bash -c '
    export SANITIZER_PHASE=build TSAN_JOBS=$SANITIZER_JOBS ASAN_JOBS=$SANITIZER_JOBS
    if [ "${TSAN:-1}" != 0 ]; then nice -n 19 bash scripts/tsan.sh || exit; fi
    [ ! -e "$MAIN_BUILT" ] || ASAN_JOBS=$SANITIZER_ALONE_JOBS
    echo "test: AddressSanitizer build with $ASAN_JOBS jobs"
    nice -n 19 bash scripts/asan.sh || exit
    echo "test: sanitizer builds took ${SECONDS} s"' > "$build_log" 2>&1 < /dev/null &
  sanitizer_builds=$!
fi
# Whatever way this script ends, no build it started goes on without it.
trap '[ -z "$sanitizer_builds" ] || kill -- -"$sanitizer_builds" 2> /dev/null || true' EXIT

cmake --build "$BUILD_DIR"
[ -z "$sanitizer_builds" ] || touch "$main_built"

# The fuzz targets of the preset and zip readers (clang, libFuzzer); FUZZ_SECONDS=0 skips them.
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  bash scripts/fuzz.sh "$FUZZ_SECONDS"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$CORES"
echo "test: main tests done at ${SECONDS}s"

if [ "$SANITIZE" != 0 ]; then
  if [ -n "$sanitizer_builds" ]; then
    # The builds must be done within the budget; their tests then run with every core.
    left=$((CI_BUDGET_SECONDS - SECONDS))
    while kill -0 "$sanitizer_builds" 2> /dev/null && [ "$left" -gt 0 ]; do
      sleep 5
      left=$((CI_BUDGET_SECONDS - SECONDS))
    done
    status=0
    if kill -0 "$sanitizer_builds" 2> /dev/null; then
      kill -- -"$sanitizer_builds" 2> /dev/null || true
      wait "$sanitizer_builds" || true
      tail -n 20 "$build_log"
      echo "test: FAILED: the sanitizer builds were not done within ${CI_BUDGET_SECONDS}s"
      exit 1
    fi
    wait "$sanitizer_builds" || status=$?
    sanitizer_builds=
    tail -n 3 "$build_log"
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$build_log"
      echo "test: FAILED: the sanitizer builds failed (exit $status), see $build_log"
      exit "$status"
    fi
  fi
  [ "${TSAN:-1}" = 0 ] || bash scripts/tsan.sh
  bash scripts/asan.sh
  echo "test: sanitizer stage done at ${SECONDS}s"
fi
