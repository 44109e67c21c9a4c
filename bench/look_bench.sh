#!/usr/bin/env bash
# Looking into many captures: capview --json and capview --stats against
# capview -s over the same folder of captures of every kind, and each of them
# against cat of the same files to /dev/null, run side by side (alternating,
# several runs; the best run of each counts).
#   bench/look_bench.sh [COUNT] [BUILD_DIR]
# Targets: --json at most 1.5 times -s, --stats at most 1.1 times -s.
set -euo pipefail
count=${1:-50000}
build=${2:-build}
runs=${RUNS:-3}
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
# One process writes the copies (a cp per file takes minutes on a busy
# machine); without python3, cp it is.
if command -v python3 > /dev/null; then
  python3 - "$count" "$work/q" "${kinds[@]}" << 'PY'
import sys
count, folder, kinds = int(sys.argv[1]), sys.argv[2], [open(k, "rb").read() for k in sys.argv[3:]]
for i in range(count):
    with open("%s/%06d.CAP" % (folder, i), "wb") as f:
        f.write(kinds[i % len(kinds)])
PY
else
  for ((i = 0; i < count; i++)); do
    cp "${kinds[i % ${#kinds[@]}]}" "$work/q/$(printf '%06d' "$i").CAP"
  done
fi
bytes=$(du -sb "$work/q" | cut -f1)
echo "$count captures of ${#kinds[@]} kinds (every sample with and without a descriptor), $bytes bytes"

# The best wall time of each, in seconds.
declare -A best=([cat]=999999 [summary]=999999 [json]=999999 [stats]=999999)
files=("$work"/q/*.CAP)
timed() {
  local name=$1 s e
  shift
  s=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  e=$(date +%s.%N)
  best[$name]=$(awk -v s="$s" -v e="$e" -v b="${best[$name]}" 'BEGIN { t = e - s; print (t < b ? t : b) }')
}
for ((r = 0; r < runs; r++)); do
  timed cat cat "${files[@]}"
  timed summary "$capview" "$work/q/*.CAP" -s
  timed json "$capview" "$work/q/*.CAP" --json
  timed stats "$capview" "$work/q/*.CAP" --stats
done
lines=$("$capview" "$work/q/*.CAP" --json 2> /dev/null | wc -l)
[ "$lines" -eq "$count" ] || { echo "expected $count JSON lines, got $lines" >&2; exit 1; }
awk -v c="${best[cat]}" -v s="${best[summary]}" -v j="${best[json]}" -v t="${best[stats]}" -v n="$count" 'BEGIN {
  printf "%-18s %10s %14s %10s\n", "", "seconds", "us per file", "/ cat"
  printf "%-18s %10.3f %14.1f %10.2f\n", "cat", c, c * 1e6 / n, 1
  printf "%-18s %10.3f %14.1f %10.2f\n", "capview -s", s, s * 1e6 / n, s / c
  printf "%-18s %10.3f %14.1f %10.2f\n", "capview --json", j, j * 1e6 / n, j / c
  printf "%-18s %10.3f %14.1f %10.2f\n", "capview --stats", t, t * 1e6 / n, t / c
  printf "ratio capview --json / capview -s:  %.2f (target at most 1.5)\n", j / s
  printf "ratio capview --stats / capview -s: %.2f (target at most 1.1)\n", t / s
}'
