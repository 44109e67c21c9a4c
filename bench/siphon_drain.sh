#!/usr/bin/env bash
# siphon draining a queue of the local queue manager into capture files,
# beside the raw work of copying the same message files and syncing them
# (cp + sync), measured in the same run on the same file system.
#   bench/siphon_drain.sh [COUNT] [BUILD_DIR] [WORK_PARENT]
# COUNT messages of 1 KB (default 10000); WORK_PARENT is where the queue
# manager's root, the captures and the copies go (default: the system's
# temporary directory); ROUNDS in the environment, how many rounds (3).
# Prints messages per second and the ratio of the times (siphon /
# cp+sync; 1.5 or less is the aim), and a drop-only drain (no target) that
# shows what the queue manager's gets and commits cost.
# On a file system mounted with online discard, every file the queue
# manager deletes at a commit costs milliseconds: compare the drop-only line.
set -euo pipefail
count=${1:-10000}
build=${2:-build}
parent=${3:-${TMPDIR:-/tmp}}
here=$(cd "$(dirname "$0")/.." && pwd)
siphon="$here/$build/siphon"
[ -x "$siphon" ] || { echo "build siphon first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d "$parent/siphon-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One message: the descriptor of a sample capture file and a 1 KB body.
{ head -c 364 "$here/samples/base_text_with_descriptor.CAP"; head -c 1024 /dev/zero | tr '\0' 'x'; } > "$work/message"
mkdir -p "$work/src"
# COUNT copies of it, m000000 and on, made by split rather than one cp each
# (a process per file takes minutes on a busy machine).
size=$(stat -c %s "$work/message")
cp "$work/message" "$work/many"
while [ $(($(stat -c %s "$work/many") / size)) -lt "$count" ]; do
  cat "$work/many" "$work/many" > "$work/more"
  mv "$work/more" "$work/many"
done
head -c $((count * size)) "$work/many" | split -b "$size" -a 6 -d - "$work/src/m"
rm "$work/many"
sync

now() { date +%s.%N; }
fill() {  # the queue, made as a person makes it: files copied in
  rm -rf "$work/root"
  mkdir -p "$work/root/QM1"
  cp -r "$work/src" "$work/root/QM1/BENCH"
  sync
}
baseline() {
  rm -rf "$work/copy"
  mkdir "$work/copy"
  sync
  local s e
  s=$(now)
  cp "$work/src/"* "$work/copy/"
  sync
  e=$(now)
  echo "$s $e"
}
drain() {  # $1: target directory, or nothing
  fill
  rm -rf "$work/captures"
  mkdir "$work/captures"
  local s e
  s=$(now)
  SIPHON_QM_ROOT="$work/root" "$siphon" BENCH ${1:+"$1"} > "$work/out"
  e=$(now)
  tail -1 "$work/out" | grep -q "^$count Messages pulled" || { echo "siphon did not drain the queue:" >&2; tail -3 "$work/out" >&2; exit 1; }
  echo "$s $e"
}

# ROUNDS rounds (default 3) of cp + sync and the drain in turn, so that a
# busy moment of the machine falls on both; each round's ratio is printed
# and their median is the figure. Then one drop-only drain beside one more
# cp + sync.
rounds=${ROUNDS:-3}
ratios=()
for r in $(seq 1 "$rounds"); do
  read -r cs ce < <(baseline)
  read -r ds de < <(drain "$work/captures")
  captures=$(find "$work/captures" -name '*.CAP' | wc -l)
  [ "$captures" -eq "$count" ] || { echo "expected $count capture files, found $captures" >&2; exit 1; }
  c=$(echo "$ce - $cs" | bc)
  d=$(echo "$de - $ds" | bc)
  ratio=$(echo "scale=4; $d / $c" | bc)
  ratios+=("$ratio")
  awk -v r="$r" -v n="$count" -v c="$c" -v d="$d" 'BEGIN {
    printf "round %d: cp + sync %.2f s, siphon DIR %.2f s (%.0f messages/s), ratio %.2f\n", r, c, d, n / d, d / c }'
done
read -r cs ce < <(baseline)
read -r ns ne < <(drain "")
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
awk -v n="$count" -v c="$(echo "$ce - $cs" | bc)" -v z="$(echo "$ne - $ns" | bc)" -v m="$median" 'BEGIN {
  printf "%d messages of 1 KB\n", n
  printf "  siphon DIR / (cp + sync), median of the rounds: %.2f\n", m
  printf "  siphon (drop)    %7.2f s  %9.0f messages/s  ratio %.2f to cp + sync %.2f s (gets and commits alone)\n", z, n / z, z / c, c
}'
