#!/bin/bash
# Runs a command under an X server of its own (Xvfb), as `xvfb-run -a -s "ARGS" command...` does,
# for the window tests that CTest starts many at a time. xvfb-run picks a free display number by
# looking for lock files and only then starts its server, so two started together can both pick the
# same number: the one whose server loses then runs its command on the other's server, with the
# wrong cookie ("Authorization required"). Here the server picks its own number (-displayfd) and the
# cookie holds for whatever number it picks.
#
# Options: -a (accepted; the number is always chosen freely), -s ARGS / --server-args=ARGS.
set -u

server_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    -a | --auto-servernum) shift ;;
    -s | --server-args) server_args="$2"; shift 2 ;;
    --server-args=*) server_args="${1#*=}"; shift ;;
    --) shift; break ;;
    -*) echo "xvfb-run.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: xvfb-run.sh [-a] [-s \"server arguments\"] command [arguments]" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX") || exit 1
server=""
clean_up() {
  if [ -n "$server" ]; then
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
  fi
  rm -rf "$dir"
}
trap clean_up EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# One MIT-MAGIC-COOKIE-1 entry of the family "wild" (0xffff) with no address and no display number:
# the client library takes it for any display, the server loads its cookie.
{
  printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'
  head -c 16 /dev/urandom
} > "$dir/Xauthority" || exit 1

mkfifo "$dir/display" || exit 1
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 $server_args -nolisten tcp -auth "$dir/Xauthority" \
  3> "$dir/display" > /dev/null 2> "$dir/server.log" &
server=$!
# The server writes its number once it takes connections; it writes nothing if it cannot start.
number=""
read -r number < "$dir/display"
if [ -z "$number" ]; then
  echo "xvfb-run.sh: Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

DISPLAY=":$number" XAUTHORITY="$dir/Xauthority" "$@"
status=$?
exit "$status"
