#!/usr/bin/env bash
# Rewrites the symbol lists under symbols/ from a plug-in module linked against the libraries
# themselves (a build configured with -DBRISQUEL_LAZY_SYSTEM_LIBS=OFF):
#
#   bash platform/lazylibs/update-symbol-lists.sh "<build>/vst3/Brisquel 2.vst3/Contents/x86_64-linux/Brisquel 2.so"
#
# Each list keeps the name of its file (the library's soname, then ".symbols"); a symbol two of the
# libraries define goes into the first list by name. The script stops when the module takes a data
# symbol from one of the libraries: a trampoline only stands for a function, so that library has to
# stay linked normally (take its list away).
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: update-symbol-lists.sh <module linked without lazy binding>" >&2
  exit 2
fi
module=$1
folder=$(cd "$(dirname "$0")/symbols" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm -D --undefined-only "$module" | awk '{ sub(/@.*/, "", $2); print $2 }' | sort -u > "$work/wanted"
: > "$work/taken"
status=0
for list in "$folder"/*.symbols; do
  soname=$(basename "$list" .symbols)
  library=$(/sbin/ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64/ && !found { print $NF; found = 1 }')
  if [ -z "$library" ]; then
    echo "update-symbol-lists.sh: no $soname on this machine" >&2
    exit 1
  fi
  # name and type of every symbol the library defines
  nm -D --defined-only "$library" | awk '{ sub(/@.*/, "", $3); print $3, $2 }' | sort -u -k1,1 > "$work/defined"
  join "$work/wanted" "$work/defined" | awk 'FILENAME == ARGV[1] { taken[$1]; next } !($1 in taken)' "$work/taken" - > "$work/found"
  if awk '$2 !~ /^[TWi]$/ { bad = 1; print "update-symbol-lists.sh: the module takes the data symbol " $1 " from " s > "/dev/stderr" } END { exit bad }' s="$soname" "$work/found"; then
    {
      echo "# The functions the plug-in module takes from $soname, each through a trampoline that"
      echo "# opens the library at the first call (platform/lazylibs/). The module links with"
      echo "# --no-undefined: a function missing here fails its link. Add it, or rewrite the lists with"
      echo "# update-symbol-lists.sh from a module built with -DBRISQUEL_LAZY_SYSTEM_LIBS=OFF."
      awk '{ print $1 }' "$work/found"
    } > "$list"
  else
    status=1
  fi
  awk '{ print $1 }' "$work/found" >> "$work/taken"
done
exit $status
