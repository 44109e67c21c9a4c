#!/usr/bin/env bash
# A folder of many small capture files (each a descriptor and a short body):
# prints the time for the whole folder and per file.
#   bench/many_files.sh [COUNT] [BUILD_DIR]
set -euo pipefail
count=${1:-200000}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
capview="$here/$build/capview"
[ -x "$capview" ] || { echo "build capview first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sample="$here/samples/base_text_with_descriptor.CAP"
mkdir "$work/q"
# Hard links make the folder quickly; capview reads each name as a file.
for ((i = 0; i < count; i++)); do ln "$sample" "$work/q/$(printf '%03d-%06d.CAP' $((i % 999)) "$i")"; done

for mode in "" "-d"; do
  start=$(date +%s.%N)
  "$capview" "$work/q/*.CAP" $mode > "$work/out"
  end=$(date +%s.%N)
  lines=$(wc -l < "$work/out")
  awk -v s="$start" -v e="$end" -v n="$count" -v m="${mode:-(plain)}" -v l="$lines" \
    'BEGIN{printf "%-8s %d files, %d report lines: %.2f s, %.1f us per file\n", m, n, l, e-s, (e-s)*1e6/n}'
done
