#!/usr/bin/env bash
# The layer check in a tree without git (an unpacked archive, a copy): it
# passes on this tree's sources, and it still finds an include that breaks
# a layer and a cycle of units that no header include shows. Build folders
# in the copy are not looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d "${TMPDIR:-/tmp}/layers-test.XXXXXX")
trap 'rm -rf "$copy"' EXIT
# The tree in one step, without its build folders and hidden files (git's
# among them).
tar -c --anchored --exclude='./build*' --exclude='./.*' . | tar -x -C "$copy"
[ ! -e "$copy/.git" ] && [ -f "$copy/tests/check_layers.sh" ] || { echo "the copy of the tree is not as meant"; exit 1; }
# A build folder's files are none of the tree's.
mkdir -p "$copy/build/CMakeFiles"
echo '#include "capview/capview.h"' >"$copy/build/CMakeFiles/generated.cc"

check() {  # check NAME EXPECTED: the check fails on the copy and says EXPECTED
  local out
  if out=$(bash "$copy/tests/check_layers.sh"); then
    echo "the check misses $1"
    exit 1
  fi
  case $out in
    *"$2"*) ;;
    *) echo "$1: the check says instead:"; echo "$out"; exit 1 ;;
  esac
}

out=$(bash "$copy/tests/check_layers.sh") || { echo "the check fails on a copy of this tree:"; echo "$out"; exit 1; }

cp "$copy/base/report.h" "$copy/report.h.orig"
echo '#include "dispatch/dispatch.h"' >>"$copy/base/report.h"
check "base/report.h including dispatch/dispatch.h" \
  "base/report.h includes dispatch/dispatch.h: base may not use dispatch"
mv "$copy/report.h.orig" "$copy/base/report.h"

# Two units of one folder, each source file including the other's header:
# no header includes another, yet each unit uses the other.
printf '#pragma once\nint one();\n' >"$copy/records/cycle_one.h"
printf '#pragma once\nint two();\n' >"$copy/records/cycle_two.h"
printf '#include "records/cycle_one.h"\n#include "records/cycle_two.h"\nint one() { return two(); }\n' \
  >"$copy/records/cycle_one.cc"
printf '#include "records/cycle_two.h"\n#include "records/cycle_one.h"\nint two() { return one(); }\n' \
  >"$copy/records/cycle_two.cc"
check "records/cycle_one.cc and records/cycle_two.cc using each other" \
  "unit cycle: records/cycle_one -> records/cycle_two -> records/cycle_one"
echo "layers without git: the copy passes, a broken layer and a cycle of units are found"
