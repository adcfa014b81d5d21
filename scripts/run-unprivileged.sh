#!/usr/bin/env bash
# Runs a command as an unprivileged user, for the tests that file permissions must bind (the
# super-user writes anyway, so those tests skip under root, as CI runs). Under root the command runs
# as UNPRIVILEGED_USER (default nobody) with a home, temporary and program data folder of its own,
# removed afterwards; under any other user it runs as it is.
#   scripts/run-unprivileged.sh <program> [arguments...]
set -euo pipefail

if [ $# -eq 0 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
  sed -n '2,6s/^# \{0,1\}//p' "$0"
  [ $# -ne 0 ] || exit 2
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi

user=${UNPRIVILEGED_USER:-nobody}
group=$(id -gn "$user")
home=$(mktemp -d /tmp/unprivileged-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp" "$home/program-data"
chown -R "$user:$group" "$home"
as_user=(setpriv --reuid="$user" --regid="$group" --init-groups --reset-env)
# The program, its folder and the source tree's test data must be within the user's reach.
if ! "${as_user[@]}" test -x "$1"; then
  echo "run-unprivileged: $user cannot run $1 (a folder on its path is closed to other users); it runs as $(id -un)"
  exec "$@"
fi
status=0
"${as_user[@]}" env HOME="$home" TMPDIR="$home/tmp" NORVANE_PROGRAM_DATA="$home/program-data" \
  ${DISPLAY:+DISPLAY="$DISPLAY"} PATH="$PATH" "$@" || status=$?
exit "$status"
