#!/usr/bin/env bash
# The layer check in a tree without git (an unpacked archive, a copy): it
# passes on this tree's sources, and it still finds an include that breaks
# a layer. Build folders in the copy are not looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d "${TMPDIR:-/tmp}/layers-test.XXXXXX")
trap 'rm -rf "$copy"' EXIT
find . -mindepth 1 \( -path './build*' -o -name '.*' \) -prune -o \
  -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' -o -name check_layers.sh \) -print |
  while IFS= read -r f; do
    mkdir -p "$copy/$(dirname "$f")"
    cp "$f" "$copy/$f"
  done
# A build folder's files are none of the tree's.
mkdir -p "$copy/build/CMakeFiles"
echo '#include "capview/capview.h"' >"$copy/build/CMakeFiles/generated.cc"

out=$(bash "$copy/tests/check_layers.sh") || { echo "the check fails on a copy of this tree:"; echo "$out"; exit 1; }
echo '#include "dispatch/dispatch.h"' >>"$copy/base/report.h"
if out=$(bash "$copy/tests/check_layers.sh"); then
  echo "the check misses base/report.h including dispatch/dispatch.h"
  exit 1
fi
case $out in
  *"base/report.h includes dispatch/dispatch.h: base may not use dispatch"*) ;;
  *) echo "the check says instead:"; echo "$out"; exit 1 ;;
esac
echo "layers without git: the copy passes, a broken layer is found"
