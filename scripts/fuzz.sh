#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang and runs each for a while on its seed
# corpus (fuzz/corpus/<target>/). Fails when a target crashes, leaks, hangs or allocates too much.
#   scripts/fuzz.sh [seconds per target, default 60]
# FUZZ_TARGETS picks targets (default: all). FUZZ_BUILD_DIR chooses the build folder (default build-fuzz); crash inputs are kept in
# <build folder>/artifacts/. FUZZ_JOBS targets run at once (default: one per core), each on one core.
set -euo pipefail

usage() {
  echo "usage: fuzz.sh [-h] [seconds per target]"
  echo
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  -*) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ] || ! [[ "${1:-60}" =~ ^[0-9]+$ ]]; then
  echo "fuzz.sh: one optional argument, the seconds per target (a whole number)" >&2
  usage >&2
  exit 2
fi
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
read -r -a TARGETS <<< "${FUZZ_TARGETS:-zip_reader preset_reader image_header gui_xml}"

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S fuzz -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD_DIR"

mkdir -p "$BUILD_DIR/artifacts"
# Each target runs on one core for its whole time; up to FUZZ_JOBS of them at once. Each one's exit
# status goes to <build folder>/<target>.status, its output to <build folder>/<target>.log.
JOBS=${FUZZ_JOBS:-$(nproc)}
[ "$JOBS" -ge 1 ] || JOBS=1
run_target() {
  local target=$1 status=0
  local seeds="fuzz/corpus/$target"
  # New inputs go to a scratch corpus; the seeds in the source tree are only read.
  local work="$BUILD_DIR/corpus/$target"
  mkdir -p "$work"
  "$BUILD_DIR/${target}_fuzzer" "$work" "$seeds" \
      -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$BUILD_DIR/artifacts/$target-" \
      > "$BUILD_DIR/$target.log" 2>&1 || status=$?
  echo "$status" > "$BUILD_DIR/$target.status"
}
for target in "${TARGETS[@]}"; do
  rm -f "$BUILD_DIR/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
  run_target "$target" &
done
wait

failed=()
for target in "${TARGETS[@]}"; do
  if [ "$(cat "$BUILD_DIR/$target.status" 2>/dev/null || echo 1)" != 0 ]; then
    echo "fuzz: $target FAILED, see $BUILD_DIR/$target.log and $BUILD_DIR/artifacts/"
    tail -n 40 "$BUILD_DIR/$target.log"
    failed+=("$target")
  else
    echo "fuzz: $target"
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$BUILD_DIR/$target.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#TARGETS[@]} targets ran without a finding"
