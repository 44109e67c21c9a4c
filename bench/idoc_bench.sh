#!/usr/bin/env bash
# The IDoc engine on large IDocs: generates IDocs of 25,000, 50,000 and
# 100,000 data records (about 26, 52 and 103 MB), parses each with capview
# and prints the time per size and per record. The time per record should
# stay flat as the IDoc grows: the walk is one forward pass.
#   bench/idoc_bench.sh [BUILD_DIR] [RECORDS...]
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(25000 50000 100000)
here=$(cd "$(dirname "$0")/.." && pwd)
capview="$here/$build/capview"
[ -x "$capview" ] || { echo "build capview first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${CXX:-c++}" -O2 -std=c++20 -o "$work/idoc_gen" "$here/bench/idoc_gen.cc"

# capview reads its definitions from its own directory: a copy of it with
# the sample definitions and the benchmark's IDoc type.
mkdir -p "$work/bin"
cp "$capview" "$work/bin/capview"
cp "$here/samples/definitions/capview.parser" "$work/bin/"
cat > "$work/bin/CAPBENCH1.parser" <<'DEF'
BEGIN_SEGMENT_SECTION
BEGIN_IDOC CAPBENCH1
  BEGIN_SEGMENT E2EDK01005
    TEXT Document header general data
    BEGIN_FIELDS
      NAME ACTION
      LENGTH 3
      NAME CURCY
      LENGTH 3
      NAME BSART
      LENGTH 4
      NAME BELNR
      LENGTH 35
    END_FIELDS
  END_SEGMENT
  BEGIN_GROUP 1
    STATUS MANDATORY
    LOOPMIN 1
    LOOPMAX 9999999
    BEGIN_SEGMENT E2EDP01006
      TEXT Document item general data
      BEGIN_FIELDS
        NAME POSEX
        LENGTH 6
        NAME ACTION
        LENGTH 3
        NAME PSTYP
        LENGTH 1
        NAME KZABS
        LENGTH 1
        NAME MENGE
        LENGTH 15
        NAME MENEE
        LENGTH 3
        NAME VPREI
        LENGTH 15
      END_FIELDS
    END_SEGMENT
    BEGIN_SEGMENT E2EDP19001
      TEXT Document item object identification
      STATUS OPTIONAL
      LOOPMAX 5
      BEGIN_FIELDS
        NAME QUALF
        LENGTH 3
        NAME IDTNR
        LENGTH 35
        NAME KTEXT
        LENGTH 70
      END_FIELDS
    END_SEGMENT
  END_GROUP
END_IDOC
END_SEGMENT_SECTION
DEF

printf '%10s %10s %10s %14s\n' records MB seconds "us/record"
for n in "${sizes[@]}"; do
  "$work/idoc_gen" "$n" "$work/idoc_$n.CAP"
  bytes=$(stat -c %s "$work/idoc_$n.CAP")
  start=$(date +%s.%N)
  "$work/bin/capview" "$work/idoc_$n.CAP" > "$work/out" 2> "$work/err"
  end=$(date +%s.%N)
  if [ -s "$work/err" ]; then
    echo "capview reported a failure for $n records:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  awk -v n="$n" -v b="$bytes" -v s="$start" -v e="$end" \
    'BEGIN { t = e - s; printf "%10d %10.1f %10.3f %14.2f\n", n, b / 1e6, t, t * 1e6 / n }'
  rm -f "$work/idoc_$n.CAP"
done
