#!/usr/bin/env bash
# Checks the layering of the source tree: a folder includes headers only of
# its own folder and of the folders it may use (the table below, which
# README.md's layout table shows), and no unit depends on itself.
#
# A unit is a header and its source file together (foo.h and foo.cc are the
# unit foo): a unit uses another when either of its files includes the
# other's header. The units must form no cycle: dispatch/a.cc including
# dispatch/b.h while dispatch/b.cc includes dispatch/a.h is one, although
# no header includes lead back to where they start.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder      folders whose headers it may include
layers='
base
platform      base
codepage      base
mq            base
records       base
idoc          base platform mq
capture       base platform mq
dispatch      base mq records idoc codepage
mqi           base platform mq
localqm       base platform mq capture mqi codepage
capview       base platform mq records idoc capture dispatch codepage
siphon        base platform mq records idoc capture dispatch mqi localqm codepage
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
units=$(mktemp)
trap 'rm -f "$edges" "$units"' EXIT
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

# The units and what they use; each cycle is named by one walk around it.
while read -r file inc; do
  from=${file%.*} to=${inc%.*}
  if [ "$from" != "$to" ]; then echo "$from $to"; fi
done <"$edges" | sort -u >"$units"
cycles=$(awk '
  { if (!($1 in out)) order[++n] = $1; out[$1] = out[$1] " " $2 }
  function visit(u,   vs, m, i, k, v, walk) {
    state[u] = 1
    stack[++depth] = u
    m = split(out[u], vs, " ")
    for (i = 1; i <= m; i++) {
      v = vs[i]
      if (state[v] == 1) {
        for (k = depth; stack[k] != v; k--) {}
        walk = ""
        for (; k <= depth; k++) walk = walk stack[k] " -> "
        print walk v
      } else if (!state[v]) {
        visit(v)
      }
    }
    depth--
    state[u] = 2
  }
  END { for (i = 1; i <= n; i++) if (!state[order[i]]) visit(order[i]) }' "$units")
if [ -n "$cycles" ]; then
  while IFS= read -r cycle; do echo "unit cycle: $cycle"; done <<<"$cycles"
  status=1
fi
[ $status -eq 0 ] && echo "layers: every include stays within its layer, no cycle of units"
exit $status
