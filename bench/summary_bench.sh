#!/usr/bin/env bash
# The summary report over a folder of many captures of every kind: capview
# -s against cat of the same files to /dev/null, run side by side (each
# several times, alternating; the best run of each counts), then the ratio
# and the time per file. Then the summary of IDocs of 25,000 to 100,000
# data records: the time per record should stay flat.
#   bench/summary_bench.sh [COUNT] [BUILD_DIR]
set -euo pipefail
count=${1:-10000}
build=${2:-build}
runs=5
here=$(cd "$(dirname "$0")/.." && pwd)
capview="$here/$build/capview"
[ -x "$capview" ] || { echo "build capview first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every sample in both forms: with a descriptor and as a bare body.
mkdir "$work/kinds" "$work/q"
descriptor="$here/samples/base_text_with_descriptor.CAP"
for f in "$here"/samples/*.CAP; do
  name=$(basename "$f" .CAP)
  if [ "$(head -c 2 "$f")" = "MD" ] && [ "$(stat -c %s "$f")" -ge 364 ]; then
    cp "$f" "$work/kinds/$name-md.CAP"
    tail -c +365 "$f" > "$work/kinds/$name-bare.CAP"
  else
    cp "$f" "$work/kinds/$name-bare.CAP"
    { head -c 364 "$descriptor"; cat "$f"; } > "$work/kinds/$name-md.CAP"
  fi
done
kinds=("$work"/kinds/*.CAP)
for ((i = 0; i < count; i++)); do
  cp "${kinds[i % ${#kinds[@]}]}" "$work/q/$(printf '%06d' "$i").CAP"
done
bytes=$(du -sb "$work/q" | cut -f1)
echo "$count captures of ${#kinds[@]} kinds (every sample with and without a descriptor), $bytes bytes"

# Best wall time of each, in seconds. cat gets its list of names ready made
# (the shell's expansion is not timed); capview expands the pattern itself.
files=("$work"/q/*.CAP)
best_cat=999999 best_capview=999999
for ((r = 0; r < runs; r++)); do
  s=$(date +%s.%N); cat "${files[@]}" > /dev/null; e=$(date +%s.%N)
  best_cat=$(awk -v s="$s" -v e="$e" -v b="$best_cat" 'BEGIN { t = e - s; print (t < b ? t : b) }')
  s=$(date +%s.%N); "$capview" "$work/q/*.CAP" -s > /dev/null; e=$(date +%s.%N)
  best_capview=$(awk -v s="$s" -v e="$e" -v b="$best_capview" 'BEGIN { t = e - s; print (t < b ? t : b) }')
done
"$capview" "$work/q/*.CAP" -s > "$work/out"
entries=$(grep -c '^[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ' "$work/out" || true)
[ "$entries" -eq "$count" ] || { echo "expected $count entries, got $entries" >&2; exit 1; }
awk -v c="$best_cat" -v v="$best_capview" -v n="$count" 'BEGIN {
  printf "%-12s %10s %14s\n", "", "seconds", "us per file"
  printf "%-12s %10.3f %14.1f\n", "cat", c, c * 1e6 / n
  printf "%-12s %10.3f %14.1f\n", "capview -s", v, v * 1e6 / n
  printf "ratio capview -s / cat: %.2f (target at most 1.5)\n", v / c
}'

# Large IDocs: the summary is one pass over the records.
"${CXX:-c++}" -O2 -std=c++20 -o "$work/idoc_gen" "$here/bench/idoc_gen.cc"
echo
printf '%10s %10s %10s %14s\n' records MB seconds "us/record"
for n in 25000 50000 100000; do
  "$work/idoc_gen" "$n" "$work/idoc_$n.CAP"
  size=$(stat -c %s "$work/idoc_$n.CAP")
  best=999999
  for ((r = 0; r < 3; r++)); do
    s=$(date +%s.%N)
    "$capview" "$work/idoc_$n.CAP" -s > "$work/out"
    e=$(date +%s.%N)
    best=$(awk -v s="$s" -v e="$e" -v b="$best" 'BEGIN { t = e - s; print (t < b ? t : b) }')
  done
  awk -v n="$n" -v b="$size" -v t="$best" \
    'BEGIN { printf "%10d %10.1f %10.3f %14.3f\n", n, b / 1e6, t, t * 1e6 / n }'
  rm -f "$work/idoc_$n.CAP"
done
