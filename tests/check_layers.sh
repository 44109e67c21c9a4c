#!/usr/bin/env bash
# Checks the layering of the source tree: a folder includes headers only of
# its own folder and of the folders it may use (the table below, which
# README.md's layout table shows), and no header includes lead back to the
# file they start from.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder      folders whose headers it may include
layers='
base
platform      base
mq            base
records       base
idoc          base platform mq
capture       base platform mq
dispatch      base mq records idoc
mqi           base platform mq
localqm       base platform mq capture mqi
capview       base platform mq records idoc capture dispatch
siphon        base platform mq records idoc capture dispatch mqi localqm
capload       base platform mq capture mqi localqm
'
declare -A allowed
while read -r folder uses; do
  [ -n "$folder" ] && allowed[$folder]="$folder $uses"
done <<<"$layers"

# The source files, as paths from the top of the tree: git's list in a git
# checkout; in a tree without git (an unpacked archive, a copy) every source
# file outside the build folders and hidden folders.
source_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files '*.h' '*.cc' '*.c'
  else
    find . -mindepth 1 \( -path './build*' -o -name '.*' \) -prune -o \
      -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print | sed 's|^\./||' | sort
  fi
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  folder=${file%%/*}
  while IFS= read -r inc; do
    to=${inc%%/*}
    echo "$file $inc" >>"$edges"
    # tests/ and the tools above the programs may use everything; a unit
    # test may also use the test helpers of tests/.
    case $folder in tests|fuzz|bench) continue ;; esac
    case $file:$to in *_test.cc:tests) continue ;; esac
    if [ -z "${allowed[$folder]+x}" ]; then
      echo "$file: folder $folder is not in the layer table"; status=1; break
    fi
    case " ${allowed[$folder]} " in
      *" $to "*) ;;
      *) echo "$file includes $inc: $folder may not use $to"; status=1 ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(source_files)

# An include cycle makes tsort report a loop.
if ! tsort "$edges" >/dev/null 2>&1; then
  echo "include cycle:"; tsort "$edges" 2>&1 >/dev/null | head -20
  status=1
fi
[ $status -eq 0 ] && echo "layers: every include stays within its layer, no include cycle"
exit $status
