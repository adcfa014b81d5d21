#!/usr/bin/env bash
# Compares what a host sees of two builds of the product: the parameter list with its conversions
# (the probe of the first build describes both, so give the newer build first), the state bytes of a
# fresh instance after a note and an automation point (instance-probe describe), and the demo
# rendered by brisquel-render. Each build runs in a temporary home of its own, twice (the first
# start installs the factory content); the second run is compared. The hardware controller's name
# ("MidiControllerName", 32 bytes) is left out: it is "None" or empty depending on when the MIDI
# device scan ends, from one run to the next of the same build.
#
#   bash scripts/compare_host_view.sh <build folder A> <build folder B>
#
# Exit code 0 when everything is identical, 1 otherwise.
set -euo pipefail
usage() {
  echo "usage: compare_host_view.sh [-h] <build folder A> <build folder B>"
  echo
  sed -n '2,/^set /s/^# \{0,1\}//p' "$0"
}
for argument in "$@"; do
  case "$argument" in
    -h|--help) usage; exit 0 ;;
    -*) echo "compare_host_view.sh: unknown option $argument" >&2; usage >&2; exit 2 ;;
  esac
done
if [ $# -ne 2 ]; then
  usage >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
probe="$1/bench/instance-probe"
[ -x "$probe" ] || probe="$2/bench/instance-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for side in a b; do
  build=$1
  [ $side = b ] && build=$2
  home="$work/home-$side"
  mkdir -p "$home/pd" "$home/data"
  for run in 1 2; do
    env HOME="$home" NORVANE_PROGRAM_DATA="$home/pd" XDG_DATA_HOME="$home/data" DISPLAY= \
      "$probe" describe "$build/vst3/Brisquel 2.vst3" 2>/dev/null |
      sed -E 's/(4d696469436f6e74726f6c6c65724e616d6520333220)[0-9a-f]{64}/\1<name>/g' > "$work/describe-$side.txt"
  done
  env HOME="$home" "$build/hosts/render/brisquel-render" "$root/product/resources/demo.mid" "$work/demo-$side.wav" \
    > /dev/null 2>&1
done
if cmp -s "$work/describe-a.txt" "$work/describe-b.txt"; then
  echo "parameters and state bytes: identical ($(head -1 "$work/describe-a.txt"))"
else
  echo "parameters and state bytes: DIFFERENT"
  diff <(fold -w 120 "$work/describe-a.txt") <(fold -w 120 "$work/describe-b.txt") | head -20 || true
  status=1
fi
if cmp -s "$work/demo-a.wav" "$work/demo-b.wav"; then
  echo "rendered demo: identical"
else
  echo "rendered demo: DIFFERENT"
  status=1
fi
exit $status
